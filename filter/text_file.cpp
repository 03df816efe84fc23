#include "text_file.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "errors.h"
#include "host_file.h"
#include "line_join.h"

namespace posfilter {

namespace {

constexpr char kEndOfFileMark = '\x1A';

}  // namespace

TextFile::~TextFile() { CloseAfterFailure(); }

void TextFile::Bind(std::string name) {
  assert(!IsOpen());
  name_ = std::move(name);
}

void TextFile::Open(int flags, int lockOperation) {
  if (IsOpen()) {
    Close();
  }
  // Allocated before the open: running out of memory then leaves no
  // descriptor behind.
  if (buffer_.size() < kBufferSize) {
    buffer_.resize(kBufferSize);
  }
  // Opened without waiting, so that no file can hang a run: a FIFO with no
  // reader refuses a writer at once, and a pipe or device that would block
  // a read or write reports it instead.
  const int fd = host::Open(name_.c_str(), flags | O_NONBLOCK, 0666);
  try {
    // Only a regular file is locked and emptied. A device's lock would be
    // shared by every program on the machine, and devices and pipes take
    // what is written as it comes, as they would with O_TRUNC.
    if (host::Status(fd).isRegular) {
      host::Lock(fd, lockOperation);
      if ((flags & O_WRONLY) != 0) {
        host::Truncate(fd, 0);
      }
    }
  } catch (...) {
    host::CloseAfterFailure(fd);
    throw;
  }
  fd_ = fd;
  mode_ = (flags & O_WRONLY) != 0 ? Mode::Writing : Mode::Reading;
}

void TextFile::CreateForWriting() { Open(O_WRONLY | O_CREAT, LOCK_EX); }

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
      host::WriteAll(fd_, text.data(), text.size());
      return;
    }
    MakeRoom(text.size());
  }
  std::memcpy(buffer_.data() + end_, text.data(), text.size());
  end_ += text.size();
}

void TextFile::WriteLine(std::string_view text) {
  RequireMode(Mode::Writing);
  // The common case, a short line that fits: one copy, no second call.
  if (text.size() + 2 <= buffer_.size() - end_) {
    std::memcpy(buffer_.data() + end_, text.data(), text.size());
    buffer_[end_ + text.size()] = '\r';
    buffer_[end_ + text.size() + 1] = '\n';
    end_ += text.size() + 2;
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

bool TextFile::Fill() {
  const std::size_t kept = end_ - begin_;
  std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
  begin_ = 0;
  end_ = kept;
  const std::size_t count = host::Read(fd_, buffer_.data() + kept, buffer_.size() - kept);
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

FileBytes TextFile::ReadToEnd() {
  RequireMode(Mode::Reading);
  // Read straight into memory sized for the whole file plus the one byte of
  // room that the read seeing the end needs; only a file that grows while
  // it is read needs more.
  const std::size_t buffered = end_ - begin_;
  const auto fileSize = static_cast<std::size_t>(host::Status(fd_).size);
  std::size_t capacity = std::max(fileSize + 1, buffered + kBufferSize);
  FileBytes bytes;
  bytes.data_ = std::make_unique_for_overwrite<char[]>(capacity);
  std::memcpy(bytes.data_.get(), buffer_.data() + begin_, buffered);
  bytes.size_ = buffered;
  begin_ = end_;
  for (;;) {
    if (bytes.size_ == capacity) {
      capacity *= 2;
      std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(capacity);
      std::memcpy(larger.get(), bytes.data_.get(), bytes.size_);
      bytes.data_ = std::move(larger);
    }
    const std::size_t count = host::Read(fd_, bytes.data_.get() + bytes.size_, capacity - bytes.size_);
    if (count == 0) {
      break;
    }
    bytes.size_ += count;
  }
  return bytes;
}

void TextFile::ReadAllLines(std::string& joined) {
  RequireMode(Mode::Reading);
  // The rest of the file is read straight into the result, sized once for
  // the whole file, plus the one byte of room that the read seeing the end
  // needs and the padding of the join; only a file that grows while it is
  // read needs more. The lines are then joined where they lie.
  const std::size_t used = joined.size();
  std::size_t length = end_ - begin_;
  const auto fileSize = static_cast<std::size_t>(host::Status(fd_).size);
  joined.resize(used + std::max(fileSize + 1, length + kBufferSize) + kJoinPadding);
  std::memcpy(joined.data() + used, buffer_.data() + begin_, length);
  begin_ = 0;
  end_ = 0;
  for (;;) {
    if (used + length + kJoinPadding == joined.size()) {
      joined.resize(used + 2 * length + kJoinPadding);
    }
    const std::size_t count =
        host::Read(fd_, joined.data() + used + length, joined.size() - kJoinPadding - used - length);
    if (count == 0) {
      break;
    }
    length += count;
  }
  std::size_t consumed = 0;
  const std::size_t joinedLength = JoinLinesInPlace(joined.data() + used, length, consumed);
  // A 0x1A that ended the file stays the next byte, as it would after the
  // line loop, with what follows it (as much as the buffer holds).
  if (consumed < length) {
    end_ = std::min(length - consumed, buffer_.size());
    std::memcpy(buffer_.data(), joined.data() + used + consumed, end_);
  }
  joined.resize(used + joinedLength);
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
  host::Close(fd);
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
