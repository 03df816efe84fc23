// The file layer's only contact with the operating system: one wrapper per
// host call, each retrying EINTR where that is safe, checking the result and
// raising EInOutError with the mapped code the moment a call fails.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace posfilter::host {

// The raw calls behind the wrappers, as one table so that a test can make any
// of them fail. Production code runs on RealCalls() and pays one indirect
// call per operation.
struct Calls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*flock)(int fd, int operation);
  int (*fstat)(int fd, struct stat* status);
  int (*ftruncate)(int fd, off_t length);
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  ssize_t (*read)(int fd, void* data, std::size_t size);
  int (*close)(int fd);
  ssize_t (*pread)(int fd, void* data, std::size_t size, off_t offset);
  int (*fstatat)(int directory, const char* path, struct stat* status, int flags);
  uid_t (*geteuid)();
};

const Calls& RealCalls();

// Makes the wrappers use `calls` (which must outlive its use) and returns the
// table in use before. For tests only.
const Calls& UseCalls(const Calls& calls);

// The file layer's code for an errno value (see errors.h).
int CodeForErrno(int error) noexcept;

// Opens `path` with `flags` (O_CLOEXEC is added) and returns the descriptor.
// An error listed in `answered` is given back as its negated errno instead
// of raised, for a caller that has its own answer to it (ELOOP from a name
// opened with O_NOFOLLOW that is a symbolic link, say).
int Open(const char* path, int flags, mode_t mode, std::initializer_list<int> answered = {});

// Takes or releases an advisory lock without waiting; a lock held through
// another open file raises code 32. On a file system without locks (ENOLCK,
// EOPNOTSUPP or ENOSYS: NFS without its lock daemon, some FUSE mounts) it
// returns without one.
void Lock(int fd, int operation);

// Which file a status belongs to: two descriptors with the same identity
// are open on the same file, whatever names led to it.
struct FileIdentity {
  std::uint64_t device;
  std::uint64_t inode;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  bool isRegular;
  std::uint64_t size;
  FileIdentity identity;
  mode_t mode;  // the type and permission bits, as st_mode holds them
  uid_t owner;
  std::uint64_t links;
};
FileStatus Status(int fd);

// The status of what `path` names: with `followLink` false, of a final
// symbolic link itself rather than its target. Returns 0, or an error listed
// in `answered` (ENOENT for an entry that may have gone meanwhile, say)
// with `status` unset; raises any other.
int StatusOfName(const char* path, bool followLink, FileStatus& status, std::initializer_list<int> answered = {});

// The user whose files the process's own are: the effective user id.
uid_t EffectiveUser() noexcept;

void Truncate(int fd, std::uint64_t length);

// Writes all `size` bytes, completing short writes.
void WriteAll(int fd, const char* data, std::size_t size);

// Reads at most `size` bytes; returns how many, 0 only at the end of the file.
std::size_t Read(int fd, char* data, std::size_t size);

// Reads at most `size` bytes from `offset` without moving the file's
// position, so that several threads can read one file at once; returns how
// many, 0 only at the end of the file.
std::size_t ReadAt(int fd, char* data, std::size_t size, std::uint64_t offset);

// Closes the descriptor. EINTR is not retried: the descriptor is gone by then
// and may already belong to someone else.
void Close(int fd);

// Closes the descriptor after another failure, which is the one that counts.
void CloseAfterFailure(int fd) noexcept;

}  // namespace posfilter::host
