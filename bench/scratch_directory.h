// A fresh directory made current for one measurement and removed
// afterwards, so that every measurement runs on working files of its own.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace posfilter::bench {

class ScratchDirectory {
 public:
  // `name` and the process id name the directory, under the temporary one.
  explicit ScratchDirectory(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    // Clean-up of a scratch directory: what cannot be removed is left in
    // the temporary directory rather than ending the benchmark.
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace posfilter::bench
