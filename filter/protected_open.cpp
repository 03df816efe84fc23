#include "protected_open.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "errors.h"
#include "host_file.h"

namespace posfilter {

namespace {

// How often the entry may turn out to be something else between opening it
// and looking at it before the open is refused: another program is then
// swapping it on purpose.
constexpr int kAttempts = 8;

// The directory that holds the entry `name`: what its path names up to the
// last slash. The working files' is the current directory, which the
// process holds and no other can swap.
std::string DirectoryOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : name.substr(0, slash);
}

// Sticky and writable by others, as /tmp is, or another user's: there the
// entries may be made by someone else than the user.
bool IsShared(const host::FileStatus& directory, uid_t user) {
  const bool sticky = (directory.mode & S_ISVTX) != 0;
  const bool writableByOthers = (directory.mode & (S_IWGRP | S_IWOTH)) != 0;
  return (sticky && writableByOthers) || directory.owner != user;
}

// Refuses the file an entry of a shared directory opened as `fd`: another
// user's, or a regular file linked in more than once, which is how another
// user brings the user's own file into the directory.
void RefuseOthersFile(int fd, uid_t user) {
  const host::FileStatus file = host::Status(fd);
  if (file.owner != user || (file.isRegular && file.links > 1)) {
    throw EInOutError(io_code::AccessDenied);
  }
}

int OpenInSharedDirectory(const std::string& name, int flags, mode_t mode, const host::FileStatus& directory,
                          uid_t user) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // The open is the check: what it finds is what the descriptor holds, so
    // that no one can swap the entry between a look at it and its opening.
    const int fd = host::Open(name.c_str(), flags | O_NOFOLLOW, mode, {ELOOP, ENXIO});
    if (fd >= 0) {
      try {
        RefuseOthersFile(fd, user);
      } catch (...) {
        host::CloseAfterFailure(fd);
        throw;
      }
      return fd;
    }
    // A symbolic link (ELOOP), or a FIFO or device that could not be opened
    // (ENXIO): whose it is decides, so it is looked at without following.
    host::FileStatus entry{};
    if (host::StatusOfName(name.c_str(), false, entry, {ENOENT}) != 0) {
      continue;  // gone meanwhile: it may be created now
    }
    const bool isLink = S_ISLNK(entry.mode);
    if (isLink != (fd == -ELOOP)) {
      continue;  // not what the open found any more
    }
    if (isLink) {
      // In a sticky directory only its owner, the directory's owner or root
      // can replace a link, so one of theirs is the one followed here.
      if (entry.owner != user && entry.owner != directory.owner) {
        throw EInOutError(io_code::AccessDenied);
      }
      return host::Open(name.c_str(), flags, mode);
    }
    if (entry.owner != user) {
      throw EInOutError(io_code::AccessDenied);
    }
    throw EInOutError(host::CodeForErrno(ENXIO));  // the user's own FIFO with no reader
  }
  throw EInOutError(io_code::AccessDenied);
}

}  // namespace

int OpenProtected(const std::string& name, int flags, mode_t mode) {
  host::FileStatus directory{};
  host::StatusOfName(DirectoryOf(name).c_str(), true, directory);
  const uid_t user = host::EffectiveUser();
  if (!IsShared(directory, user)) {
    return host::Open(name.c_str(), flags, mode);
  }
  return OpenInSharedDirectory(name, flags, mode, directory, user);
}

}  // namespace posfilter
