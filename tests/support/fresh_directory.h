// Test support: each test runs in a fresh temporary directory as the
// current directory, with helpers to read and plant files byte for byte.
#pragma once

#include <filesystem>
#include <string>

namespace posfilter::testing {

// Creates a fresh directory, makes it current, and on destruction goes back
// to the previous current directory and removes it with all it holds.
class FreshDirectory {
 public:
  FreshDirectory();
  ~FreshDirectory();
  FreshDirectory(const FreshDirectory&) = delete;
  FreshDirectory& operator=(const FreshDirectory&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// The whole content of a file; fails the test if it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);

// Writes `bytes` as the whole content of a file.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

// How many descriptors this process holds open.
int CountOpenDescriptors();

}  // namespace posfilter::testing
