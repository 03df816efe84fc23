#include "output_buffer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace posfilter {

OutputBuffer::OutputBuffer(std::size_t capacity) { buffer_.resize(capacity); }

void OutputBuffer::MakeRoom(std::size_t size) {
  if (buffer_.size() - end_ < size) {
    buffer_.resize(std::max(2 * buffer_.size(), end_ + size));
  }
}

void OutputBuffer::Append(std::string_view text) {
  MakeRoom(text.size());
  std::memcpy(buffer_.data() + end_, text.data(), text.size());
  end_ += text.size();
}

void OutputBuffer::WriteLine(std::string_view text) {
  // The common case, a short line that fits: one copy, no second call.
  if (text.size() + 2 <= buffer_.size() - end_) {
    std::memcpy(buffer_.data() + end_, text.data(), text.size());
    buffer_[end_ + text.size()] = '\r';
    buffer_[end_ + text.size() + 1] = '\n';
    end_ += text.size() + 2;
    return;
  }
  Append(text);
  Append("\r\n");
}

std::span<char> OutputBuffer::OutputRoom(std::size_t size) {
  MakeRoom(size);
  return {buffer_.data() + end_, buffer_.size() - end_};
}

void OutputBuffer::CommitOutput(std::size_t size) noexcept {
  assert(size <= buffer_.size() - end_);
  end_ += size;
}

}  // namespace posfilter
