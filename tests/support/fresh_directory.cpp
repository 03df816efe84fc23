/*
 * Moves the whole process into a new temporary directory for an object's lifetime, so relative
 * file names resolve there until the destructor goes back.
 */
#include "fresh_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace posfilter::testing {

namespace fs = std::filesystem;

FreshDirectory::FreshDirectory() : previous_(fs::current_path()) {
  // mkdtemp overwrites the six X's in place, so this string holds the real path afterwards.
  std::string pattern = (fs::temp_directory_path() / "posfilter-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
  fs::current_path(path_);
}

FreshDirectory::~FreshDirectory() {
  std::error_code ignored;
  // Leaves before removing, and takes error codes so that a failed cleanup does not throw from the
  // destructor.
  fs::current_path(previous_, ignored);
  // Tests may leave read-only entries behind; make everything removable.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// The iterator's own descriptor is counted too, so compare two calls rather than reading one as
// absolute.
int CountOpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

}  // namespace posfilter::testing
