#include "text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <utility>

#include "errors.h"
#include "host_file.h"
#include "line_join.h"
#include "line_output.h"
#include "parallel_join.h"
#include "parallel_read.h"
#include "parallel_settings.h"
#include "protected_open.h"

namespace posfilter {

namespace {

constexpr char kEndOfFileMark = '\x1A';

// How far past what was written a read of a pipe or device asks. One byte
// is enough to tell a source that has ended (the read gives none) from one
// that gives more than the run put in (the read gives it), and it is the
// read that sees the end in any case.
constexpr std::size_t kReadMargin = 1;

}  // namespace

std::unique_ptr<char[]> FileBytes::Take() noexcept {
  size_ = 0;
  capacity_ = 0;
  return std::move(data_);
}

void FileBytes::Release(std::size_t begin, std::size_t end) noexcept { ReleasePages(begin, std::min(end, size_)); }

void FileBytes::ReleaseSpare() noexcept { ReleasePages(size_, capacity_); }

void FileBytes::ReleasePages(std::size_t begin, std::size_t end) noexcept {
  static const auto kPageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  char* const data = data_.get();
  const auto base = reinterpret_cast<std::uintptr_t>(data);
  // Only pages wholly inside the range: the allocator's own records and
  // the neighbouring ranges lie just outside it.
  const std::uintptr_t first = (base + begin + kPageSize - 1) / kPageSize * kPageSize;
  const std::uintptr_t last = (base + end) / kPageSize * kPageSize;
  if (last > first) {
    // Refused only for a range that is not the process's memory, which
    // these bytes are; the pages then stay, and nothing is lost.
    madvise(data + (first - base), last - first, MADV_DONTNEED);
  }
}

TextFile::~TextFile() { CloseAfterFailure(); }

void TextFile::Bind(std::string name) {
  assert(!IsOpen());
  name_ = std::move(name);
  written_ = 0;
  writtenFile_.reset();
}

void TextFile::Open(int flags, int lockOperation) {
  const bool writing = (flags & O_WRONLY) != 0;
  // A file written and now read back keeps its writing descriptor open
  // until the new one has been compared with it: while it is open, its
  // inode cannot be freed and given to a file that another program puts
  // under the name, which would then look like the one written.
  int writer = -1;
  if (IsOpen()) {
    if (!writing && mode_ == Mode::Writing) {
      writer = FlushAndDetach();
    } else {
      Close();
    }
  }
  int fd = -1;
  bool regular = false;
  std::uint64_t size = 0;
  host::FileIdentity identity{};
  try {
    // Allocated before the open: running out of memory then leaves no
    // descriptor behind.
    if (buffer_.size() < kBufferSize) {
      buffer_.resize(kBufferSize);
    }
    // Opened without waiting, so that no file can hang a run: a FIFO with
    // no reader refuses a writer at once, and a pipe or device that would
    // block a read or write reports it instead.
    fd = OpenProtected(name_, flags | O_NONBLOCK, 0666);
    const host::FileStatus status = host::Status(fd);
    identity = status.identity;
    // The file read back must be the one this handle wrote: another program
    // may have put another file under the name since, and its bytes are not
    // the run's. The file that was written is gone from the name.
    if (!writing && writtenFile_ && status.identity != *writtenFile_) {
      throw EInOutError(io_code::FileNotFound);
    }
    // Closed before the lock: its own exclusive lock would refuse the
    // shared one.
    if (writer >= 0) {
      host::Close(std::exchange(writer, -1));
    }
    // Only a regular file is locked and emptied. A device's lock would be
    // shared by every program on the machine, and devices and pipes take
    // what is written as it comes, as they would with O_TRUNC.
    regular = status.isRegular;
    if (regular) {
      host::Lock(fd, lockOperation);
      if (writing) {
        host::Truncate(fd, 0);
      } else {
        // Taken under the lock: before it, another copy may still have
        // emptied and rewritten the file, and a size from then could cut
        // one of its numbers short.
        size = host::Status(fd).size;
      }
    }
  } catch (...) {
    if (fd >= 0) {
      host::CloseAfterFailure(fd);
    }
    if (writer >= 0) {
      host::CloseAfterFailure(writer);
    }
    throw;
  }
  if (writing) {
    writtenFile_ = identity;
  }
  fd_ = fd;
  mode_ = writing ? Mode::Writing : Mode::Reading;
  sized_ = regular;
  left_ = regular ? size : written_;
  offset_ = 0;
}

void TextFile::CreateForWriting() {
  written_ = 0;
  writtenFile_.reset();
  Open(O_WRONLY | O_CREAT, LOCK_EX);
}

void TextFile::ReopenForReading() { Open(O_RDONLY, LOCK_SH); }

void TextFile::RequireMode(Mode mode) const {
  if (mode_ == mode) {
    return;
  }
  if (mode_ == Mode::Closed) {
    throw EInOutError(io_code::FileNotOpen);
  }
  throw EInOutError(mode == Mode::Reading ? io_code::NotOpenForInput : io_code::NotOpenForOutput);
}

void TextFile::Flush() {
  // The pending bytes are dropped before the write: after a failure they are
  // not written again behind the part that did reach the file.
  const std::size_t pending = std::exchange(end_, 0);
  if (pending > 0) {
    written_ += pending;
    host::WriteAll(fd_, buffer_.data(), pending);
  }
}

// Gives the buffer room for `size` more bytes of output: by growing it once
// to its bulk size, else by writing what it holds.
void TextFile::MakeRoom(std::size_t size) {
  if (buffer_.size() - end_ >= size) {
    return;
  }
  if (buffer_.size() < kBulkBufferSize) {
    buffer_.resize(kBulkBufferSize);
    if (buffer_.size() - end_ >= size) {
      return;
    }
  }
  Flush();
}

void TextFile::WriteText(std::string_view text) {
  RequireMode(Mode::Writing);
  if (text.size() > buffer_.size() - end_) {
    // A text as large as the buffer is written as it stands, behind what
    // the buffer holds.
    if (text.size() >= buffer_.size()) {
      Flush();
      written_ += text.size();
      host::WriteAll(fd_, text.data(), text.size());
      return;
    }
    MakeRoom(text.size());
  }
  // An empty view may have no data at all, which memcpy must not be given.
  if (!text.empty()) {
    std::memcpy(buffer_.data() + end_, text.data(), text.size());
    end_ += text.size();
  }
}

void TextFile::WriteLine(std::string_view text) {
  RequireMode(Mode::Writing);
  if (const std::size_t put = PutLineIfRoom({buffer_.data() + end_, buffer_.size() - end_}, text); put > 0) {
    end_ += put;
    return;
  }
  WriteText(text);
  WriteText("\r\n");
}

std::span<char> TextFile::OutputRoom(std::size_t size) {
  RequireMode(Mode::Writing);
  assert(size <= kBufferSize);
  MakeRoom(size);
  return {buffer_.data() + end_, buffer_.size() - end_};
}

void TextFile::CommitOutput(std::size_t size) {
  assert(size <= buffer_.size() - end_);
  end_ += size;
}

// The most bytes that one more read may ask for: what is left of a regular
// file, or of what was written into a pipe or device, and the margin past it.
std::size_t TextFile::MostLeft() const noexcept {
  const std::uint64_t most = sized_ ? left_ : left_ + kReadMargin;
  return static_cast<std::size_t>(std::min<std::uint64_t>(most, SIZE_MAX));
}

// The capacity for a bulk read that has taken `size` bytes and filled what
// it had: doubled, but never past what the file may still give.
std::size_t TextFile::NextCapacity(std::size_t size) const noexcept {
  return size + std::min(std::max(size, kBufferSize), MostLeft());
}

// Reads at most `room` bytes and within what the file may give; returns how
// many, 0 at the end. A regular file's end is its size: once that is read,
// no read is made. A pipe or device that gives more than was written into
// it has given the run what it never wrote: code 100. A regular file is
// read at its offset, as the worker threads read it, so that reads on this
// thread may follow theirs.
std::size_t TextFile::ReadSome(char* data, std::size_t room) {
  const std::size_t asked = std::min(room, MostLeft());
  if (asked == 0) {
    return 0;
  }
  const std::size_t count = sized_ ? host::ReadAt(fd_, data, asked, offset_) : host::Read(fd_, data, asked);
  if (count > left_) {
    throw EInOutError(io_code::ReadBeyondEnd);
  }
  left_ -= count;
  offset_ += count;
  return count;
}

// Reads all that is left of a regular file, or its next `most` bytes if
// fewer, into `data`, which has room for them; returns how many bytes. A
// long range is read in pieces on worker threads, at their offsets, which
// leaves the descriptor's position where it was: the file then counts as
// read to where the range ends, and to its end when the reads find it.
std::size_t TextFile::ReadOfRegularFile(char* data, std::size_t most) {
  const std::size_t size = std::min(most, MostLeft());
  const std::size_t workers = WorkersFor(size);
  if (workers == 0) {
    std::size_t done = 0;
    while (done < size) {
      const std::size_t count = ReadSome(data + done, size - done);
      if (count == 0) {
        break;
      }
      done += count;
    }
    return done;
  }
  const std::size_t done = ReadInPieces(fd_, offset_, data, size, workers);
  left_ = done < size ? 0 : left_ - done;
  offset_ += done;
  return done;
}

bool TextFile::Fill() {
  const std::size_t kept = end_ - begin_;
  std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
  begin_ = 0;
  end_ = kept;
  const std::size_t count = ReadSome(buffer_.data() + kept, buffer_.size() - kept);
  end_ += count;
  return count > 0;
}

void TextFile::ReadText(std::string& text) {
  RequireMode(Mode::Reading);
  text.clear();
  for (;;) {
    if (begin_ == end_ && !Fill()) {
      return;
    }
    const char* base = buffer_.data();
    const char* start = base + begin_;
    const char* stop = base + end_;
    // Lines are short: an inline scan for both stops beats two library calls.
    const char* found = std::find_if(start, stop, [](char c) { return c == '\n' || c == kEndOfFileMark; });
    if (found != stop) {
      const char* textEnd = found;
      if (*found == '\n' && textEnd > start && textEnd[-1] == '\r') {
        --textEnd;
      }
      text.append(start, textEnd);
      begin_ = static_cast<std::size_t>(textEnd - base);
      return;
    }
    // No line end in the buffer yet. A CR at its end may be the first half
    // of a CR LF, so it stays behind until the next byte is known.
    const char* taken = stop[-1] == '\r' ? stop - 1 : stop;
    text.append(start, taken);
    begin_ = static_cast<std::size_t>(taken - base);
    if (!Fill()) {
      text.append(buffer_.data() + begin_, buffer_.data() + end_);
      begin_ = end_;
      return;
    }
  }
}

void TextFile::SkipLineEnd() {
  RequireMode(Mode::Reading);
  for (;;) {
    if (begin_ == end_ && !Fill()) {
      return;
    }
    const char* base = buffer_.data();
    const char* stop = base + end_;
    if (const char* lineFeed = std::find(base + begin_, stop, '\n'); lineFeed != stop) {
      begin_ = static_cast<std::size_t>(lineFeed - base) + 1;
      return;
    }
    begin_ = end_;
  }
}

// Moves what the buffer holds and reads the rest of the file into memory of
// its own, with `padding` bytes to spare past its capacity, and leaves the
// buffer empty. A regular file's memory is sized once, for what is left of
// it, and the read stops there: no read has to see its end. A pipe or
// device starts with a buffer's room and grows it as it gives, never past
// what was written into it and the margin, until it ends.
FileBytes TextFile::TakeRest(std::size_t padding) {
  const std::size_t buffered = end_ - begin_;
  std::size_t capacity = buffered + (sized_ ? MostLeft() : std::min(MostLeft(), kBufferSize));
  FileBytes bytes;
  bytes.data_ = std::make_unique_for_overwrite<char[]>(capacity + padding);
  bytes.capacity_ = capacity + padding;
  std::memcpy(bytes.data_.get(), buffer_.data() + begin_, buffered);
  bytes.size_ = buffered;
  begin_ = 0;
  end_ = 0;
  if (sized_) {
    bytes.size_ += ReadOfRegularFile(bytes.data_.get() + buffered, SIZE_MAX);
    return bytes;
  }
  while (MostLeft() > 0) {
    if (bytes.size_ == capacity) {
      capacity = NextCapacity(bytes.size_);
      std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(capacity + padding);
      std::memcpy(larger.get(), bytes.data_.get(), bytes.size_);
      bytes.data_ = std::move(larger);
      bytes.capacity_ = capacity + padding;
    }
    const std::size_t count = ReadSome(bytes.data_.get() + bytes.size_, capacity - bytes.size_);
    if (count == 0) {
      break;
    }
    bytes.size_ += count;
  }
  return bytes;
}

FileBytes TextFile::ReadToEnd() {
  RequireMode(Mode::Reading);
  // A regular file in one read when the host allows, a long one in pieces
  // on worker threads.
  return TakeRest(0);
}

FileBytes TextFile::ReadAllLines() {
  RequireMode(Mode::Reading);
  // The rest of the file is read straight into the result, with the
  // padding of the join past its capacity, and the lines are then joined
  // where they lie.
  FileBytes joined = TakeRest(kJoinPadding);
  joined.size_ = JoinReadLines(joined.data_.get(), joined.size_);
  return joined;
}

std::size_t TextFile::JoinReadLines(char* text, std::size_t length) {
  std::size_t consumed = 0;
  // A long text is joined in pieces on worker threads; the bytes from a
  // 0x1A that ends the file on, as many as are kept, stay as they were
  // either way.
  const std::size_t workers = WorkersFor(length);
  const std::size_t joined = workers > 0 ? JoinLinesInPieces(text, length, consumed, kBufferSize, workers)
                                         : JoinLinesInPlace(text, length, consumed);
  // A 0x1A that ended the file stays the next byte, as it would after the
  // line loop, with what follows it (kBufferSize bytes at most).
  if (consumed < length) {
    end_ = std::min(length - consumed, kBufferSize);
    std::memcpy(buffer_.data(), text + consumed, end_);
  }
  return joined;
}

bool TextFile::AtEndOfFile() {
  RequireMode(Mode::Reading);
  if (begin_ == end_ && !Fill()) {
    return true;
  }
  return buffer_[begin_] == kEndOfFileMark;
}

void TextFile::Close() {
  if (!IsOpen()) {
    throw EInOutError(io_code::FileNotOpen);
  }
  host::Close(FlushAndDetach());
}

// Writes pending output and leaves the handle closed, its descriptor still
// open and handed to the caller; after a failure it is closed as well.
int TextFile::FlushAndDetach() {
  const int fd = fd_;
  try {
    if (mode_ == Mode::Writing) {
      Flush();
    }
  } catch (...) {
    Forget();
    host::CloseAfterFailure(fd);
    throw;
  }
  Forget();
  return fd;
}

void TextFile::Forget() noexcept {
  fd_ = -1;
  mode_ = Mode::Closed;
  begin_ = 0;
  end_ = 0;
}

void TextFile::CloseAfterFailure() noexcept {
  if (!IsOpen()) {
    return;
  }
  try {
    Close();
  } catch (...) {
    // Dropped on purpose: the failure that led here is the one reported, and
    // the handle is closed either way.
  }
}

}  // namespace posfilter
