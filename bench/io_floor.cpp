/*
 * Writes two files in the current directory and reads each back with plain POSIX calls, throwing
 * std::runtime_error at the first call that fails or transfers an unexpected number of bytes.
 */
#include "io_floor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

namespace posfilter::bench {

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(what);
  }
}

void WriteAndReadBack(const char* name, const std::string& bytes) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Check(fd >= 0, "open for writing");
  Check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
  Check(close(fd) == 0, "close");

  fd = open(name, O_RDONLY | O_CLOEXEC);
  Check(fd >= 0, "open for reading");
  struct stat status {};
  Check(fstat(fd, &status) == 0, "fstat");
  // Memory for what is read is part of the floor: any reader needs it.
  const auto size = static_cast<std::size_t>(status.st_size);
  // Plain new char[] leaves the memory unset, where std::make_unique would spend time clearing it.
  // The extra byte lets read() return more than size if the file is longer than fstat said, which
  // fails the check.
  const std::unique_ptr<char[]> buffer(new char[size + 1]);
  Check(read(fd, buffer.get(), size + 1) == static_cast<ssize_t>(size), "read");
  Check(close(fd) == 0, "close");
}

}  // namespace

void IoFloor(const std::string& inputFile, const std::string& numbersFile) {
  WriteAndReadBack("t1.txt", inputFile);
  WriteAndReadBack("t2.txt", numbersFile);
}

}  // namespace posfilter::bench
