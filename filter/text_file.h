// A buffered text-file handle over one fixed file name: created and written,
// then reopened and read back line by line. Bytes go through unchanged; the
// only line ends it knows are LF and CR LF, and 0x1A marks an early end.
//
// Every operation raises EInOutError when it fails, and none waits: a FIFO
// or device that would block fails instead. While a regular file is open,
// others may read it but no copy of this handle may open it too: the handle
// holds an advisory lock (exclusive while writing, shared while reading).
//
// No file makes reading back endless. A regular file is read as it stood
// when it was opened for reading: its size then, whoever wrote it; bytes
// added later are not read. A pipe or device has no size: it may give back
// at most the bytes that this handle wrote into it, and one that gives more
// (/dev/zero, a FIFO that another program also feeds) fails with code 100,
// "Read beyond end of file".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host_file.h"
#include "uninitialised_allocator.h"

namespace posfilter {

// Bytes that one read took from a file, or the lines it joined. Their
// memory is not zero-filled before the read, as a string's would be when it
// is sized for the file: for a large file that is a whole pass over memory
// that the read then writes over.
class FileBytes {
 public:
  [[nodiscard]] std::string_view View() const noexcept { return {data_.get(), size_}; }

  // For a reader that is done with the bytes in [begin, end) and will not
  // look at them again: the whole memory pages among them go back to the
  // host at once, so that a long text read back stops counting towards what
  // the process holds as it is worked through, not only when it is freed.
  // They read as zeros afterwards. Threads may give back ranges that do
  // not overlap at the same time. A host that refuses keeps the pages,
  // which is as correct, only less frugal.
  void Release(std::size_t begin, std::size_t end) noexcept;
  // The same for the memory past the bytes, which a read may have written
  // before the bytes were joined into less room: it is not held while the
  // bytes are kept.
  void ReleaseSpare() noexcept;

  // The memory itself, handed over to a new owner, who may keep it as it
  // is: `Capacity()` bytes, the first `View().size()` of them the bytes.
  // The bytes are empty afterwards.
  [[nodiscard]] std::unique_ptr<char[]> Take() noexcept;
  [[nodiscard]] std::size_t Capacity() const noexcept { return capacity_; }

 private:
  friend class TextFile;
  void ReleasePages(std::size_t begin, std::size_t end) noexcept;
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

class TextFile {
 public:
  // The buffer behind reading line by line and writing. It grows once, to
  // kBulkBufferSize, when output fills it: a writer that fills it in bulk
  // then needs a quarter of the write calls, each of which costs some
  // microseconds on a journalling file system whatever its size, while a
  // handle that writes little holds no more than it needs.
  static constexpr std::size_t kBufferSize = std::size_t{1} << 16;
  static constexpr std::size_t kBulkBufferSize = std::size_t{1} << 18;

  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Associates the handle with a file name; touches nothing on disk. The
  // handle must be closed. It has written nothing into the file yet, and
  // reading back takes whichever file the name then leads to.
  void Bind(std::string name);

  // Creates the file, or empties an existing one, and opens it for writing.
  // The lock is taken before emptying, so a file held by another copy is left
  // as it is. A failure leaves the handle closed. What the handle wrote
  // before is forgotten: from here it counts what it writes, and it keeps
  // which file it wrote (see ReopenForReading). Where others may write the
  // directory, the name is opened as OpenProtected says (protected_open.h).
  void CreateForWriting();

  // Appends the bytes of `text`; WriteLine adds CR LF.
  void WriteText(std::string_view text);
  void WriteLine(std::string_view text);

  // For writers that copy in bulk: the free end of the write buffer, at
  // least `size` bytes (at most kBufferSize), growing the buffer or
  // flushing first when it has less.
  // CommitOutput then appends the first `size` bytes written there.
  std::span<char> OutputRoom(std::size_t size);
  void CommitOutput(std::size_t size);

  // Writes pending output, so that it reaches the disk, then opens the
  // existing file for reading at its first byte, and closes the file that
  // was open (the one written is closed only once the new descriptor has
  // been compared with it, see below). A failure leaves the handle closed. From here every read below stops at the end
  // that the file has as it stands: a regular file's size, taken under the lock, or for a pipe or device the bytes
  // written since CreateForWriting (none when the handle has only been bound); a pipe or device that has more to give
  // raises code 100 on the read that finds it.
  //
  // After CreateForWriting the name must still lead to the file that it
  // created: another file under the name (renamed over it, a link put in
  // its place) closes the handle and raises code 2, "File not found",
  // before a byte of it is read. A handle only bound takes any file.
  void ReopenForReading();

  // Replaces `text` with the bytes up to the next LF, CR LF or 0x1A, or the
  // end of the file, and leaves the position on that line end. Empty at the
  // end of the file. A lone CR is text.
  void ReadText(std::string& text);

  // Moves past the next LF, or to the end of the file when none follows.
  void SkipLineEnd();

  // The text of every line from the position to the end of the file, each
  // followed by a comma, with the rules of ReadText, SkipLineEnd and
  // AtEndOfFile: as the loop of the three gives them, in one large read and
  // a vector scan. A 0x1A that ends the file is left as the next byte.
  FileBytes ReadAllLines();

  // As ReadAllLines, for a reader that holds `expected` now and would
  // rather not hold it twice: a long regular file is read, joined and
  // compared with `expected` and a comma a window at a time, and while the
  // two agree nothing but the window is held. Nothing when the lines are
  // `expected` and a comma to the file's end (the file is then read to
  // its end); otherwise the joined lines, as ReadAllLines gives them, the
  // agreeing part copied from `expected`. A short `expected`, a pipe or a
  // device, and a window with a 0x1A in it, take ReadAllLines's way, which
  // tells nothing.
  std::optional<FileBytes> ReadAllLinesUnless(std::string_view expected);

  // Every byte from the position to the end of the file, line ends and 0x1A
  // included. A regular file is read straight into memory of its size.
  FileBytes ReadToEnd();

  // As ReadToEnd, for a reader that holds `expected` and `then` already:
  // a long regular file is read and compared with them a window at a time,
  // into the same memory each time. Nothing when the file's rest is those
  // bytes (it is then read to its end); otherwise every byte, as ReadToEnd
  // gives them, the agreeing part copied from `expected`. Reads fail as
  // ReadToEnd's would, before any byte is handed back.
  std::optional<FileBytes> ReadToEndUnless(std::string_view expected, char then);

  // True when no byte is left, or the next byte is 0x1A.
  [[nodiscard]] bool AtEndOfFile();

  // Writes pending output and closes the file. The handle is closed
  // afterwards even when this fails.
  void Close();

  // Closes the file if it is open, swallowing any failure: for clean-up after
  // a failure that is the one to report.
  void CloseAfterFailure() noexcept;

  [[nodiscard]] bool IsOpen() const noexcept { return mode_ != Mode::Closed; }

 private:
  enum class Mode { Closed, Writing, Reading };

  void Open(int flags, int lockOperation);
  void RequireMode(Mode mode) const;
  void Flush();
  int FlushAndDetach();
  void MakeRoom(std::size_t size);
  void Forget() noexcept;
  bool Fill();
  [[nodiscard]] std::size_t MostLeft() const noexcept;
  [[nodiscard]] std::size_t NextCapacity(std::size_t size) const noexcept;
  std::size_t ReadSome(char* data, std::size_t room);
  std::size_t ReadOfRegularFile(char* data, std::size_t most);
  FileBytes TakeRest(std::size_t padding);
  std::size_t JoinReadLines(char* text, std::size_t length);
  FileBytes WholeAfter(std::string_view expected, char then, std::size_t agreed, std::string_view read);
  FileBytes JoinedAfter(std::string_view expected, std::size_t agreed, std::string_view joined,
                        std::string_view unjoined);

  std::string name_;
  Mode mode_ = Mode::Closed;
  int fd_ = -1;
  // While writing, buffer_[0, end_) is pending output; while reading,
  // buffer_[begin_, end_) is read but not yet consumed.
  std::vector<char, UninitialisedAllocator<char>> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  // Bytes handed to the host for the file since it was bound or created,
  // counted before each write: after a failed one, as many as may have
  // reached it. All that a pipe or device can rightly give back.
  std::uint64_t written_ = 0;
  // While reading: the bytes the file may still give. For a regular file
  // (sized_) its size as it stood when opened, less what has been read;
  // a read never asks for more. For a pipe or device what was written,
  // less what has been read; a read asks for kReadMargin more, and any
  // byte of it is a byte too many.
  std::uint64_t left_ = 0;
  // While reading: the bytes read from the descriptor since it was opened,
  // where the next read starts.
  std::uint64_t offset_ = 0;
  bool sized_ = false;
  // The file that CreateForWriting opened, kept across Close until the next
  // Bind or CreateForWriting; none for a handle only bound.
  std::optional<host::FileIdentity> writtenFile_;
};

}  // namespace posfilter
