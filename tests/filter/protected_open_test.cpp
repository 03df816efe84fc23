// The run in a directory that other users may write: their links, files,
// FIFOs and hard links there are refused and left as they are, whatever the
// kernel's fs.protected_* settings; in the user's own directories names are
// followed and opened as before. Files of another owner need root to make,
// so the tests skip for any other user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "filter_run.h"
#include "fresh_directory.h"

namespace posfilter {
namespace {

namespace fs = std::filesystem;
using testing::CountOpenDescriptors;
using testing::FreshDirectory;
using testing::ReadBytes;
using testing::WriteBytes;

constexpr uid_t kOther = 65534;  // nobody
constexpr uid_t kThird = 65533;  // a user who owns neither the directory nor the file

// What the working file is before the run, planted by the test.
enum class Entry {
  LinkToUsersFile,  // a symbolic link to "victim.txt", a file of the user
  LoopingLink,      // a symbolic link to itself
  RegularFile,      // holding "theirs"
  Fifo,             // with no reader
  HardLinkedFile,   // holding "precious", also linked as "copy.txt"
};

struct ProtectedRow {
  const char* name;
  mode_t directoryMode;
  bool othersDirectory;  // the directory is kOther's, not the user's
  Entry entry;
  bool othersEntry;  // the entry is owned by `owner`, not by the user
  uid_t owner;
  int code;  // 0: the run goes through
};

void PrintTo(const ProtectedRow& row, std::ostream* out) { *out << row.name; }

const ProtectedRow kProtectedRows[] = {
    // Sticky and writable by others, as /tmp.
    {"OthersLinkInStickyWorldWritable", 01777, false, Entry::LinkToUsersFile, true, kOther, io_code::AccessDenied},
    // Group-writable: past the kernel's protected_symlinks, which looks at
    // world-writable directories alone.
    {"OthersLinkInStickyGroupWritable", 01770, false, Entry::LinkToUsersFile, true, kOther, io_code::AccessDenied},
    {"DirectoryOwnersLinkIsFollowed", 01777, true, Entry::LinkToUsersFile, true, kOther, 0},
    {"UsersOwnLinkIsFollowed", 01777, false, Entry::LinkToUsersFile, false, 0, 0},
    {"UsersOwnLoopingLink", 01777, false, Entry::LoopingLink, false, 0, io_code::InvalidFilename},
    {"OthersRegularFile", 01777, false, Entry::RegularFile, true, kOther, io_code::AccessDenied},
    {"OthersFifo", 01777, false, Entry::Fifo, true, kOther, io_code::AccessDenied},
    {"UsersFileWithTwoLinks", 01777, false, Entry::HardLinkedFile, false, 0, io_code::AccessDenied},
    // Owned by another user: shared whatever its mode.
    {"ThirdUsersLinkInOthersDirectory", 0755, true, Entry::LinkToUsersFile, true, kThird, io_code::AccessDenied},
    {"DirectoryOwnersFileInOthersDirectory", 0755, true, Entry::RegularFile, true, kOther, io_code::AccessDenied},
    {"UsersFileInOthersDirectory", 0755, true, Entry::RegularFile, false, 0, 0},
    // The user's own directories, where nothing changes: sticky but
    // private, writable by all but not sticky, plain.
    {"OthersLinkInStickyPrivateDirectory", 01700, false, Entry::LinkToUsersFile, true, kOther, 0},
    {"OthersLinkInWorldWritableDirectory", 0777, false, Entry::LinkToUsersFile, true, kOther, 0},
    {"OthersLinkInPlainDirectory", 0700, false, Entry::LinkToUsersFile, true, kOther, 0},
    {"OthersFileInPlainDirectory", 0755, false, Entry::RegularFile, true, kOther, 0},
    {"FileWithTwoLinksInPlainDirectory", 0700, false, Entry::HardLinkedFile, false, 0, 0},
};

// What a normal run writes into each working file.
std::string RunBytesOf(std::string_view file) { return file == "t1.txt" ? "3 -1 7 " : "3\r\n7\r\n"; }

void Plant(const ProtectedRow& row, const char* file) {
  switch (row.entry) {
    case Entry::LinkToUsersFile:
      WriteBytes("victim.txt", "precious");
      fs::create_symlink("victim.txt", file);
      break;
    case Entry::LoopingLink:
      fs::create_symlink(file, file);
      break;
    case Entry::RegularFile:
      WriteBytes(file, "theirs");
      break;
    case Entry::Fifo:
      ASSERT_EQ(mkfifo(file, 0666), 0);
      break;
    case Entry::HardLinkedFile:
      WriteBytes(file, "precious");
      fs::create_hard_link(file, "copy.txt");
      break;
  }
  if (row.othersEntry) {
    ASSERT_EQ(lchown(file, row.owner, static_cast<gid_t>(-1)), 0);
  }
}

// The entry as the run must leave it when it refuses it.
void ExpectAsPlanted(const ProtectedRow& row, const char* file) {
  struct stat status {};
  ASSERT_EQ(lstat(file, &status), 0);
  EXPECT_EQ(status.st_uid, row.othersEntry ? row.owner : geteuid());
  switch (row.entry) {
    case Entry::LinkToUsersFile:
      EXPECT_TRUE(S_ISLNK(status.st_mode));
      EXPECT_EQ(ReadBytes("victim.txt"), "precious") << "the link's target is not written";
      break;
    case Entry::LoopingLink:
      EXPECT_TRUE(S_ISLNK(status.st_mode));
      break;
    case Entry::RegularFile:
      EXPECT_EQ(ReadBytes(file), "theirs");
      break;
    case Entry::Fifo:
      EXPECT_TRUE(S_ISFIFO(status.st_mode));
      break;
    case Entry::HardLinkedFile:
      EXPECT_EQ(ReadBytes(file), "precious");
      EXPECT_EQ(status.st_nlink, 2U);
      break;
  }
}

class ProtectedOpen : public ::testing::TestWithParam<ProtectedRow> {};

TEST_P(ProtectedOpen, RefusesWhatOthersPutInASharedDirectory) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "making files of another owner needs root";
  }
  const ProtectedRow& row = GetParam();
  for (const char* file : {"t1.txt", "t2.txt"}) {
    SCOPED_TRACE(file);
    const FreshDirectory directory;
    Plant(row, file);
    if (row.othersDirectory) {
      ASSERT_EQ(chown(directory.Path().c_str(), kOther, static_cast<gid_t>(-1)), 0);
    }
    ASSERT_EQ(chmod(directory.Path().c_str(), row.directoryMode), 0);
    const int descriptors = CountOpenDescriptors();

    std::vector<std::string> delivered;
    int code = 0;
    std::string message;
    try {
      RunFilter("3 -1 7", [&](std::string_view result) { delivered.emplace_back(result); });
    } catch (const EInOutError& error) {
      code = error.Code();
      message = error.Message();
    }
    EXPECT_EQ(code, row.code) << message;
    EXPECT_EQ(CountOpenDescriptors(), descriptors);
    const bool inputFile = std::string_view(file) == "t1.txt";
    if (row.code == 0) {
      EXPECT_EQ(delivered, std::vector<std::string>{"3,7"});
      const char* written = row.entry == Entry::LinkToUsersFile ? "victim.txt" : file;
      EXPECT_EQ(ReadBytes(written), RunBytesOf(file));
      EXPECT_EQ(ReadBytes(inputFile ? "t2.txt" : "t1.txt"), RunBytesOf(inputFile ? "t2.txt" : "t1.txt"));
      continue;
    }
    EXPECT_EQ(message, EInOutError::MessageFor(row.code));
    EXPECT_TRUE(delivered.empty());
    ExpectAsPlanted(row, file);
    // The run stops at the refused file: t1.txt is created first.
    if (inputFile) {
      EXPECT_FALSE(fs::exists("t2.txt"));
    } else {
      EXPECT_EQ(ReadBytes("t1.txt"), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Directories, ProtectedOpen, ::testing::ValuesIn(kProtectedRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace posfilter
