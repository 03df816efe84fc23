/*
 * Gathers output in memory, where the vector's size is the room and end_ the filled part; growing
 * may move the bytes, which invalidates earlier views and spans.
 */
#include "output_buffer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "line_output.h"

namespace posfilter {

OutputBuffer::OutputBuffer(std::size_t capacity) { buffer_.resize(capacity); }

void OutputBuffer::MakeRoom(std::size_t size) {
  if (buffer_.size() - end_ < size) {
    // With 100 bytes, 90 of them filled, a request for 30 gives max(200, 120) = 200.
    buffer_.resize(std::max(2 * buffer_.size(), end_ + size));
  }
}

void OutputBuffer::Append(std::string_view text) {
  MakeRoom(text.size());
  std::memcpy(buffer_.data() + end_, text.data(), text.size());
  end_ += text.size();
}

void OutputBuffer::WriteLine(std::string_view text) {
  // Even an empty line takes two bytes, so 0 can only mean no room.
  if (const std::size_t put = PutLineIfRoom({buffer_.data() + end_, buffer_.size() - end_}, text); put > 0) {
    end_ += put;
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
  // A larger size would make the subtraction in MakeRoom wrap around.
  assert(size <= buffer_.size() - end_);
  end_ += size;
}

}  // namespace posfilter
