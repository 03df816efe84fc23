#include "gap_buffer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace posfilter {
namespace {

// The gap that every buffer keeps at least, so that a short text grows
// without a new allocation per keystroke.
constexpr qsizetype kMinimumGap = 64;
// Buffers up to this many units are never shrunk: not worth a copy.
constexpr qsizetype kShrinkFloor = 4096;

// The units that a text of `size` units is given room for: an eighth more,
// so that growth is geometric (amortized O(1) per unit) yet costs little.
qsizetype RoomFor(qsizetype size) { return size + size / 8 + kMinimumGap; }

// The most units a text of `size` units may keep before its buffer is
// shrunk, or reused by assign(): a quarter more, so that the text never
// costs more than 2.5 bytes per unit, and a shrink comes only after a tenth
// of the text has gone (amortized O(1) again).
qsizetype MostRoomFor(qsizetype size) { return size + size / 4 + kMinimumGap; }

void CopyUnits(char16_t* to, const char16_t* from, qsizetype count) {
  if (count > 0) std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(char16_t));
}

void MoveUnits(char16_t* to, const char16_t* from, qsizetype count) {
  if (count > 0) std::memmove(to, from, static_cast<std::size_t>(count) * sizeof(char16_t));
}

}  // namespace

GapBuffer::GapBuffer(const GapBuffer& other) { *this = other; }

GapBuffer& GapBuffer::operator=(const GapBuffer& other) {
  if (this == &other) return *this;
  const qsizetype size = other.size();
  auto units = std::make_unique_for_overwrite<char16_t[]>(static_cast<std::size_t>(size + kMinimumGap));
  CopyUnits(units.get(), other.units_.get(), other.gapStart_);
  CopyUnits(units.get() + other.gapStart_, other.units_.get() + other.gapEnd_, other.capacity_ - other.gapEnd_);
  units_ = std::move(units);
  capacity_ = size + kMinimumGap;
  gapStart_ = size;
  gapEnd_ = capacity_;
  return *this;
}

GapBuffer::GapBuffer(GapBuffer&& other) noexcept { *this = std::move(other); }

GapBuffer& GapBuffer::operator=(GapBuffer&& other) noexcept {
  if (this == &other) return *this;
  units_ = std::move(other.units_);
  capacity_ = std::exchange(other.capacity_, 0);
  gapStart_ = std::exchange(other.gapStart_, 0);
  gapEnd_ = std::exchange(other.gapEnd_, 0);
  return *this;
}

qsizetype GapBuffer::size() const noexcept { return capacity_ - gapLength(); }

char16_t GapBuffer::at(qsizetype position) const noexcept {
  return position < gapStart_ ? units_[position] : units_[position + gapLength()];
}

QString GapBuffer::mid(qsizetype position, qsizetype length) const {
  const qsizetype total = size();
  position = std::clamp<qsizetype>(position, 0, total);
  length = std::clamp<qsizetype>(length, 0, total - position);
  QString result(length, Qt::Uninitialized);
  copyTo(position, length, reinterpret_cast<char16_t*>(result.data()));
  return result;
}

void GapBuffer::copyTo(qsizetype position, qsizetype length, char16_t* out) const noexcept {
  const qsizetype total = size();
  position = std::clamp<qsizetype>(position, 0, total);
  length = std::clamp<qsizetype>(length, 0, total - position);
  const qsizetype end = position + length;
  // The part before the gap, then the part after it.
  const qsizetype beforeEnd = std::min(end, gapStart_);
  if (position < beforeEnd) CopyUnits(out, units_.get() + position, beforeEnd - position);
  const qsizetype afterStart = std::max(position, gapStart_);
  if (afterStart < end) {
    CopyUnits(out + (afterStart - position), units_.get() + afterStart + gapLength(), end - afterStart);
  }
}

QString GapBuffer::toString() const { return mid(0, size()); }

bool GapBuffer::equals(QStringView text) const noexcept {
  if (text.size() != size()) return false;
  QStringView before(units_.get(), gapStart_);
  QStringView after(units_.get() + gapEnd_, capacity_ - gapEnd_);
  return text.first(gapStart_) == before && text.sliced(gapStart_) == after;
}

QStringView GapBuffer::linearize() {
  moveGapTo(size());
  return QStringView(units_.get(), gapStart_);
}

std::string GapBuffer::toUtf8(const Utf8ConversionSettings& settings) const {
  return encodeUtf8(beforeGap(), afterGap(), settings);
}

void GapBuffer::insert(qsizetype position, QStringView text) {
  if (text.isEmpty()) return;
  if (holds(text)) {
    // A view of this very buffer (from linearize()) would move under the copy.
    const QString copy = text.toString();
    insert(position, copy);
    return;
  }
  position = std::clamp<qsizetype>(position, 0, size());
  reserve(position, text.size());
  moveGapTo(position);
  CopyUnits(units_.get() + gapStart_, text.utf16(), text.size());
  gapStart_ += text.size();
}

void GapBuffer::reserve(qsizetype position, qsizetype units) {
  if (gapLength() >= units) return;
  const qsizetype capacity = RoomFor(size() + units);
  // Taken before anything changes: when it fails, the text stays as it is.
  auto fresh = std::make_unique_for_overwrite<char16_t[]>(static_cast<std::size_t>(capacity));
  moveInto(std::move(fresh), capacity, std::clamp<qsizetype>(position, 0, size()));
}

void GapBuffer::remove(qsizetype position, qsizetype length) noexcept {
  const qsizetype total = size();
  position = std::clamp<qsizetype>(position, 0, total);
  length = std::clamp<qsizetype>(length, 0, total - position);
  if (length == 0) return;
  const qsizetype end = position + length;
  if (end <= gapStart_) {
    // All before the gap: bring the gap to the end of the range, then widen
    // it backwards over the range.
    moveGapTo(end);
    gapStart_ = position;
  } else if (position >= gapStart_) {
    moveGapTo(position);
    gapEnd_ += length;
  } else {
    // The range holds the gap: widen it both ways, nothing moves.
    gapEnd_ += end - gapStart_;
    gapStart_ = position;
  }
}

void GapBuffer::releaseSpareRoom() noexcept {
  const qsizetype remaining = size();
  if (capacity_ <= kShrinkFloor || capacity_ <= MostRoomFor(remaining)) return;
  const qsizetype capacity = RoomFor(remaining);
  // Without memory for the smaller buffer, the larger one simply stays.
  std::unique_ptr<char16_t[]> fresh(new (std::nothrow) char16_t[static_cast<std::size_t>(capacity)]);
  if (fresh != nullptr) moveInto(std::move(fresh), capacity, gapStart_);
}

qsizetype GapBuffer::assignUtf8(std::string_view text, const Utf8ConversionSettings& settings) {
  // Never more units than bytes; what is left over stays as the gap.
  const auto most = static_cast<qsizetype>(text.size());
  if (capacity_ < most + kMinimumGap || capacity_ > MostRoomFor(most)) {
    // The new buffer first: if it cannot be had, the old text stays.
    const qsizetype wanted = RoomFor(most);
    auto fresh = std::make_unique_for_overwrite<char16_t[]>(static_cast<std::size_t>(wanted));
    units_ = std::move(fresh);
    capacity_ = wanted;
  }
  const Utf8Decoded decoded = decodeUtf8(text, units_.get(), settings);
  gapStart_ = decoded.units;
  gapEnd_ = capacity_;
  return decoded.firstCandidate;
}

void GapBuffer::assign(QStringView text) {
  if (holds(text)) {
    const QString copy = text.toString();
    assign(copy);
    return;
  }
  if (capacity_ < text.size() + kMinimumGap || capacity_ > MostRoomFor(text.size())) {
    // The new buffer first: if it cannot be had, the old text stays.
    const qsizetype wanted = RoomFor(text.size());
    auto fresh = std::make_unique_for_overwrite<char16_t[]>(static_cast<std::size_t>(wanted));
    units_ = std::move(fresh);
    capacity_ = wanted;
  }
  CopyUnits(units_.get(), text.utf16(), text.size());
  gapStart_ = text.size();
  gapEnd_ = capacity_;
}

void GapBuffer::clear() noexcept {
  units_.reset();
  capacity_ = 0;
  gapStart_ = 0;
  gapEnd_ = 0;
}

bool GapBuffer::holds(QStringView text) const noexcept {
  const auto* first = reinterpret_cast<const char16_t*>(text.utf16());
  return units_ != nullptr && std::less_equal<>()(units_.get(), first) &&
         std::less<>()(first, units_.get() + capacity_);
}

void GapBuffer::moveGapTo(qsizetype position) noexcept {
  if (position < gapStart_) {
    const qsizetype count = gapStart_ - position;
    MoveUnits(units_.get() + gapEnd_ - count, units_.get() + position, count);
    gapStart_ -= count;
    gapEnd_ -= count;
  } else if (position > gapStart_) {
    const qsizetype count = position - gapStart_;
    MoveUnits(units_.get() + gapStart_, units_.get() + gapEnd_, count);
    gapStart_ += count;
    gapEnd_ += count;
  }
}

void GapBuffer::moveInto(std::unique_ptr<char16_t[]> units, qsizetype capacity, qsizetype gapAt) noexcept {
  const qsizetype total = size();
  // Lay the text out anew with the gap at `gapAt`: text before it from both
  // halves of the old buffer, then the rest at the end of the new one.
  const qsizetype tail = total - gapAt;
  char16_t* out = units.get();
  const char16_t* old = units_.get();
  const qsizetype headFromBefore = std::min(gapAt, gapStart_);
  CopyUnits(out, old, headFromBefore);
  if (gapAt > gapStart_) CopyUnits(out + gapStart_, old + gapEnd_, gapAt - gapStart_);
  char16_t* tailOut = out + capacity - tail;
  if (gapAt < gapStart_) {
    CopyUnits(tailOut, old + gapAt, gapStart_ - gapAt);
    CopyUnits(tailOut + (gapStart_ - gapAt), old + gapEnd_, capacity_ - gapEnd_);
  } else {
    CopyUnits(tailOut, old + gapEnd_ + (gapAt - gapStart_), tail);
  }
  units_ = std::move(units);
  capacity_ = capacity;
  gapStart_ = gapAt;
  gapEnd_ = capacity - tail;
}

}  // namespace posfilter
