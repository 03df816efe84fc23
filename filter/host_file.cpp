#include "host_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "errors.h"

namespace posfilter::host {

namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

constexpr Calls kRealCalls{
    RealOpen, ::flock, ::fstat, ::ftruncate, ::write, ::read, ::close, ::pread, ::fstatat, ::geteuid,
};

const Calls* gCalls = &kRealCalls;

[[noreturn]] void RaiseErrno(int error) { throw EInOutError(CodeForErrno(error)); }

bool IsAnswered(int error, std::initializer_list<int> answered) {
  return std::find(answered.begin(), answered.end(), error) != answered.end();
}

FileStatus StatusFrom(const struct stat& status) {
  return {
      S_ISREG(status.st_mode),
      static_cast<std::uint64_t>(status.st_size),
      {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)},
      status.st_mode,
      status.st_uid,
      static_cast<std::uint64_t>(status.st_nlink),
  };
}

}  // namespace

const Calls& RealCalls() { return kRealCalls; }

const Calls& UseCalls(const Calls& calls) {
  const Calls& previous = *gCalls;
  gCalls = &calls;
  return previous;
}

int CodeForErrno(int error) noexcept {
  switch (error) {
    case ENOENT:
      return io_code::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return io_code::InvalidFilename;
    case EMFILE:
    case ENFILE:
      return io_code::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return io_code::AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // past the file-size limit (RLIMIT_FSIZE): no more room for this file
      return io_code::DiskFull;
    // EPIPE, a FIFO whose reader has gone (SIGPIPE is ignored, see
    // host_setup.h), has no code of the file layer that says it: it is not
    // a full disk, and its bare number, 32, is the code of a file held by
    // another copy. Like ENXIO, a FIFO with no reader at all (1006), it is
    // reported as the host's own error: 1032.
    default:
      return io_code::HostErrorBase + error;
  }
}

int Open(const char* path, int flags, mode_t mode, std::initializer_list<int> answered) {
  for (;;) {
    const int fd = gCalls->open(path, flags | O_CLOEXEC, mode);
    if (fd >= 0) {
      return fd;
    }
    const int error = errno;
    if (error == EINTR) {
      continue;
    }
    if (IsAnswered(error, answered)) {
      return -error;
    }
    RaiseErrno(error);
  }
}

void Lock(int fd, int operation) {
  while (gCalls->flock(fd, operation | LOCK_NB) != 0) {
    switch (errno) {
      case EINTR:
        continue;
      case EWOULDBLOCK:  // another open file holds the lock
        throw EInOutError(io_code::SharingViolation);
      case ENOLCK:
      case EOPNOTSUPP:
      case ENOSYS:
        // The file system has no locks: the file is used unlocked, as any
        // other program there uses it.
        return;
      default:
        RaiseErrno(errno);
    }
  }
}

FileStatus Status(int fd) {
  struct stat status {};
  if (gCalls->fstat(fd, &status) != 0) {
    RaiseErrno(errno);
  }
  return StatusFrom(status);
}

int StatusOfName(const char* path, bool followLink, FileStatus& status, std::initializer_list<int> answered) {
  struct stat found {};
  // A status changes nothing on disk: retrying it after EINTR is safe.
  while (gCalls->fstatat(AT_FDCWD, path, &found, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    if (error == EINTR) {
      continue;
    }
    if (IsAnswered(error, answered)) {
      return error;
    }
    RaiseErrno(error);
  }
  status = StatusFrom(found);
  return 0;
}

uid_t EffectiveUser() noexcept { return gCalls->geteuid(); }

void Truncate(int fd, std::uint64_t length) {
  while (gCalls->ftruncate(fd, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) {
      RaiseErrno(errno);
    }
  }
}

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = gCalls->write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      RaiseErrno(errno);
    }
    // A write that takes nothing would loop for ever; the only host that
    // answers so is one that has no room left.
    if (written == 0) {
      RaiseErrno(ENOSPC);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

std::size_t Read(int fd, char* data, std::size_t size) {
  for (;;) {
    const ssize_t count = gCalls->read(fd, data, size);
    if (count >= 0) {
      return static_cast<std::size_t>(count);
    }
    if (errno != EINTR) {
      RaiseErrno(errno);
    }
  }
}

std::size_t ReadAt(int fd, char* data, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t count = gCalls->pread(fd, data, size, static_cast<off_t>(offset));
    if (count >= 0) {
      return static_cast<std::size_t>(count);
    }
    if (errno != EINTR) {
      RaiseErrno(errno);
    }
  }
}

void Close(int fd) {
  if (gCalls->close(fd) != 0 && errno != EINTR) {
    RaiseErrno(errno);
  }
}

void CloseAfterFailure(int fd) noexcept { gCalls->close(fd); }

}  // namespace posfilter::host
