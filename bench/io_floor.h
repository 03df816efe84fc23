// What no filter can beat on this machine: the bytes of both working files
// written and read back with one system call each, and no parsing.
#pragma once

#include <string>

namespace posfilter::bench {

// Writes `inputFile` to "t1.txt" and reads it back, then the same for
// `numbersFile` and "t2.txt", in the current directory.
void IoFloor(const std::string& inputFile, const std::string& numbersFile);

}  // namespace posfilter::bench
