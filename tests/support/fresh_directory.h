// Test support: each test runs in a fresh temporary directory as the
// current directory, with helpers to read and plant files byte for byte.
#pragma once

#include <filesystem>
#include <string>

#include "scratch_directory.h"

namespace posfilter::testing {

// Each test's own current directory (see scratch_directory.h).
using FreshDirectory = ScratchDirectory;

// The whole content of a file; fails the test if it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);

// Writes `bytes` as the whole content of a file.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

// How many descriptors this process holds open.
int CountOpenDescriptors();

}  // namespace posfilter::testing
