// A fresh directory of its own as the current directory, for whatever
// works on "t1.txt" and "t2.txt" outside a user's folder: each test, each
// benchmark's measurement, each fuzzer. It is made under the system's
// temporary directory with a name of its own (mkdtemp), and on destruction
// the previous current directory comes back and the scratch directory goes
// with all that it holds.
#pragma once

#include <filesystem>
#include <string_view>

namespace posfilter::testing {

class ScratchDirectory {
 public:
  // `prefix` begins the directory's name. Raises std::system_error when the
  // directory cannot be made or entered.
  explicit ScratchDirectory(std::string_view prefix = "posfilter-test");
  // What cannot be removed is left behind rather than ending the program.
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace posfilter::testing
