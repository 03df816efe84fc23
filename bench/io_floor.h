// What no filter can beat on this machine: the bytes of both working files
// written and read back with no parsing, on one thread or with the reads
// spread over as many threads as a run would use.
#pragma once

#include <cstddef>
#include <string>

namespace posfilter::bench {

// Writes `inputFile` to "t1.txt" and reads it back, then the same for
// `numbersFile` and "t2.txt", in the current directory, with one system
// call each.
void IoFloor(const std::string& inputFile, const std::string& numbersFile);

// The same, each file written with one system call and read back with
// plain preads on as many threads as RunFilter reads it with: the calling
// thread and the workers that the parallel settings give for its size,
// each reading one contiguous share. Below the settings' threshold that is
// the calling thread alone, as IoFloor.
void ParallelIoFloor(const std::string& inputFile, const std::string& numbersFile);

// The threads that ParallelIoFloor reads a file of `size` bytes on.
std::size_t FloorThreadsFor(std::size_t size);

}  // namespace posfilter::bench
