/*
 * Does the bare file work of writing two texts to t1.txt and t2.txt in the current directory and
 * reading each back, as a floor to compare timings with. IoFloor reads each file with a single
 * call, ParallelIoFloor with preads shared among threads; both write on the calling thread. A
 * failed step throws std::runtime_error naming the call.
 */
#include "io_floor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "parallel_settings.h"

namespace posfilter::bench {

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(what);
  }
}

void WriteFile(const char* name, const std::string& bytes) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Check(fd >= 0, "open for writing");
  // A single call must take all the bytes; a short write counts as a failure and is not continued.
  Check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
  Check(close(fd) == 0, "close");
}

std::size_t SizeOf(int fd) {
  struct stat status {};
  Check(fstat(fd, &status) == 0, "fstat");
  return static_cast<std::size_t>(status.st_size);
}

void WriteAndReadBack(const char* name, const std::string& bytes) {
  WriteFile(name, bytes);
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  Check(fd >= 0, "open for reading");
  // Memory for what is read is part of the floor: any reader needs it.
  const std::size_t size = SizeOf(fd);
  // new char[] leaves the bytes uninitialized; std::make_unique would zero them first and add that
  // pass to the floor.
  const std::unique_ptr<char[]> buffer(new char[size + 1]);
  // Asking for one byte more than the size shows in the same call that the file ends there: a
  // longer file would return size + 1 and fail the check.
  Check(read(fd, buffer.get(), size + 1) == static_cast<ssize_t>(size), "read");
  Check(close(fd) == 0, "close");
}

// Reads `size` bytes from `offset` with as many preads as it takes; false
// when one fails or the file ends first.
bool ReadRange(int fd, char* data, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    // pread takes its own offset and leaves the descriptor's position alone, so threads can share
    // one descriptor.
    const ssize_t count = pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (count <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(count);
  }
  return true;
}

void WriteAndReadBackOnThreads(const char* name, const std::string& bytes) {
  WriteFile(name, bytes);
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  Check(fd >= 0, "open for reading");
  const std::size_t size = SizeOf(fd);
  const std::unique_ptr<char[]> buffer(new char[size + 1]);
  const std::size_t threads = FloorThreadsFor(size);
  // The added 1 makes the shares cover any remainder: 10 bytes on 3 threads give a share of 4 and
  // the ranges 0-4, 4-8 and 8-10.
  const std::size_t share = size / threads + 1;
  // Chars and not bools, as std::vector<bool> packs its bits and neighbouring threads would race
  // on one byte.
  std::vector<char> ok(threads, 0);
  {
    // The jthreads join when this block ends, so the reads are over before the descriptor is
    // closed and the results are looked at.
    std::vector<std::jthread> workers;
    workers.reserve(threads - 1);
    const auto readShare = [&](std::size_t index) {
      // With small sizes a late share may start past the end; min turns it into an empty range,
      // which ReadRange accepts.
      const std::size_t begin = std::min(size, index * share);
      const std::size_t end = std::min(size, begin + share);
      ok[index] = ReadRange(fd, buffer.get() + begin, end - begin, static_cast<off_t>(begin)) ? 1 : 0;
    };
    for (std::size_t index = 1; index < threads; ++index) {
      workers.emplace_back(readShare, index);
    }
    readShare(0);
  }
  Check(close(fd) == 0, "close");
  Check(std::ranges::all_of(ok, [](char one) { return one != 0; }), "pread");
}

}  // namespace

void IoFloor(const std::string& inputFile, const std::string& numbersFile) {
  WriteAndReadBack("t1.txt", inputFile);
  WriteAndReadBack("t2.txt", numbersFile);
}

void ParallelIoFloor(const std::string& inputFile, const std::string& numbersFile) {
  WriteAndReadBackOnThreads("t1.txt", inputFile);
  WriteAndReadBackOnThreads("t2.txt", numbersFile);
}

// One more than the workers, for the calling thread, which reads share 0 itself.
std::size_t FloorThreadsFor(std::size_t size) { return posfilter::WorkersFor(size) + 1; }

}  // namespace posfilter::bench
