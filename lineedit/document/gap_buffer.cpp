#include "gap_buffer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "character_classes.h"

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

// Units (or bytes) converted or checked a block at a time: loops of a fixed
// count over pointers that do not alias, which the compiler vectorizes.
constexpr qsizetype kBlock = 32;

template <typename Out, typename In>
void CopyUnits(Out* to, const In* from, qsizetype count) noexcept {
  if (count <= 0) return;
  if constexpr (std::is_same_v<Out, In>) {
    std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(In));
  } else {
    static_assert(std::is_same_v<Out, char16_t> && std::is_same_v<In, unsigned char>);
    widenLatin1(from, count, to);  // a slice of a Latin-1 text, for Qt
  }
}

template <typename Unit>
void MoveUnits(Unit* to, const Unit* from, qsizetype count) noexcept {
  if (count > 0) std::memmove(to, from, static_cast<std::size_t>(count) * sizeof(Unit));
}

// Narrows `count` units into `out` while every one is Latin-1, a block at
// a time. Returns how many are past ASCII, or -1 when one is past Latin-1
// (and `out` then holds nothing of use).
qsizetype NarrowLatin1(const char16_t* __restrict units, qsizetype count, unsigned char* __restrict out) noexcept {
  qsizetype nonAscii = 0;
  qsizetype at = 0;
  for (; at + kBlock <= count; at += kBlock) {
    const char16_t* block = units + at;
    char16_t any = 0;
    for (qsizetype i = 0; i < kBlock; ++i) any |= block[i];
    if ((any & 0xFF00) != 0) return -1;
    for (qsizetype i = 0; i < kBlock; ++i) out[at + i] = static_cast<unsigned char>(block[i]);
    if ((any & 0x80) != 0) {
      unsigned pastAscii = 0;
      for (qsizetype i = 0; i < kBlock; ++i) pastAscii += (block[i] >> 7) & 1U;
      nonAscii += pastAscii;
    }
  }
  for (; at < count; ++at) {
    const char16_t unit = units[at];
    if (unit > 0xFF) return -1;
    nonAscii += qsizetype{unit >= 0x80};
    out[at] = static_cast<unsigned char>(unit);
  }
  return nonAscii;
}

template <typename Unit>
qsizetype CountNonAscii(const Unit* units, qsizetype count) noexcept {
  qsizetype found = 0;
  qsizetype at = 0;
  for (; at + kBlock <= count; at += kBlock) {
    unsigned block = 0;
    for (qsizetype i = 0; i < kBlock; ++i) block += unsigned(units[at + i] >= 0x80);
    found += block;
  }
  for (; at < count; ++at) found += qsizetype{units[at] >= 0x80};
  return found;
}

}  // namespace

// --- one buffer of one kind of unit ------------------------------------------

template <typename Unit>
bool GapBuffer::Store<Unit>::holds(const void* unit) const noexcept {
  const auto* first = static_cast<const Unit*>(unit);
  return units_ != nullptr && std::less_equal<>()(units_.get(), first) &&
         std::less<>()(first, units_.get() + capacity_);
}

template <typename Unit>
template <typename Out>
void GapBuffer::Store<Unit>::copyTo(qsizetype position, qsizetype length, Out* out) const noexcept {
  const qsizetype end = position + length;
  // The part before the gap, then the part after it.
  const qsizetype beforeEnd = std::min(end, gapStart_);
  if (position < beforeEnd) CopyUnits(out, units_.get() + position, beforeEnd - position);
  const qsizetype afterStart = std::max(position, gapStart_);
  if (afterStart < end) {
    CopyUnits(out + (afterStart - position), units_.get() + afterStart + gapLength(), end - afterStart);
  }
}

template <typename Unit>
void GapBuffer::Store<Unit>::fill(const Unit* from, qsizetype count) noexcept {
  CopyUnits(units_.get() + gapStart_, from, count);
  gapStart_ += count;
}

template <typename Unit>
void GapBuffer::Store<Unit>::moveGapTo(qsizetype position) noexcept {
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

template <typename Unit>
void GapBuffer::Store<Unit>::takeFrom(const Store& other, std::unique_ptr<Unit[]> units, qsizetype capacity,
                                      qsizetype gapAt) noexcept {
  const qsizetype total = other.size();
  // Lay the text out anew with the gap at `gapAt`: text before it from both
  // halves of the old buffer, then the rest at the end of the new one.
  const qsizetype tail = total - gapAt;
  Unit* out = units.get();
  const Unit* old = other.units_.get();
  const qsizetype headFromBefore = std::min(gapAt, other.gapStart_);
  CopyUnits(out, old, headFromBefore);
  if (gapAt > other.gapStart_) CopyUnits(out + other.gapStart_, old + other.gapEnd_, gapAt - other.gapStart_);
  Unit* tailOut = out + capacity - tail;
  if (gapAt < other.gapStart_) {
    CopyUnits(tailOut, old + gapAt, other.gapStart_ - gapAt);
    CopyUnits(tailOut + (other.gapStart_ - gapAt), old + other.gapEnd_, other.capacity_ - other.gapEnd_);
  } else {
    CopyUnits(tailOut, old + other.gapEnd_ + (gapAt - other.gapStart_), tail);
  }
  units_ = std::move(units);
  capacity_ = capacity;
  gapStart_ = gapAt;
  gapEnd_ = capacity - tail;
}

template <typename Unit>
void GapBuffer::Store<Unit>::remove(qsizetype position, qsizetype length) noexcept {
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

template <typename Unit>
void GapBuffer::Store<Unit>::adopt(std::unique_ptr<Unit[]> units, qsizetype capacity, qsizetype gapStart,
                                   qsizetype gapEnd) noexcept {
  units_ = std::move(units);
  capacity_ = capacity;
  gapStart_ = gapStart;
  gapEnd_ = gapEnd;
}

template <typename Unit>
Unit* GapBuffer::Store<Unit>::bufferFor(qsizetype most) {
  if (capacity_ < most + kMinimumGap || capacity_ > MostRoomFor(most)) {
    // The new buffer first: if it cannot be had, the old text stays.
    const qsizetype wanted = RoomFor(most);
    units_ = std::make_unique_for_overwrite<Unit[]>(static_cast<std::size_t>(wanted));
    capacity_ = wanted;
  }
  return units_.get();
}

template <typename Unit>
void GapBuffer::Store<Unit>::grow(qsizetype units) noexcept {
  gapStart_ += units;
}

template <typename Unit>
void GapBuffer::Store<Unit>::setSize(qsizetype size) noexcept {
  gapStart_ = size;
  gapEnd_ = capacity_;
}

template <typename Unit>
void GapBuffer::Store<Unit>::clear() noexcept {
  units_.reset();
  capacity_ = 0;
  gapStart_ = 0;
  gapEnd_ = 0;
}

// --- the text ------------------------------------------------------------------

GapBuffer::GapBuffer(const GapBuffer& other) { *this = other; }

GapBuffer& GapBuffer::operator=(const GapBuffer& other) {
  if (this == &other) return *this;
  const qsizetype size = other.size();
  const qsizetype capacity = size + kMinimumGap;
  if (other.wide_) {
    Store<char16_t> copy;
    copy.takeFrom(other.utf16_, std::make_unique_for_overwrite<char16_t[]>(static_cast<std::size_t>(capacity)),
                  capacity, size);
    utf16_ = std::move(copy);
    latin1_.clear();
  } else {
    Store<unsigned char> copy;
    copy.takeFrom(other.latin1_, std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(capacity)),
                  capacity, size);
    latin1_ = std::move(copy);
    utf16_.clear();
  }
  wide_ = other.wide_;
  nonAscii_ = other.nonAscii_;
  return *this;
}

GapBuffer::GapBuffer(GapBuffer&& other) noexcept { *this = std::move(other); }

GapBuffer& GapBuffer::operator=(GapBuffer&& other) noexcept {
  if (this == &other) return *this;
  latin1_ = std::exchange(other.latin1_, {});
  utf16_ = std::exchange(other.utf16_, {});
  wide_ = std::exchange(other.wide_, false);
  nonAscii_ = std::exchange(other.nonAscii_, 0);
  return *this;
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
  if (wide_) {
    utf16_.copyTo(position, length, out);
  } else {
    latin1_.copyTo(position, length, out);
  }
}

QString GapBuffer::toString() const { return mid(0, size()); }

UnitsView GapBuffer::beforeGap() const noexcept {
  if (wide_) return QStringView(utf16_.before(), utf16_.gapStart());
  return UnitsView::latin1(latin1_.before(), latin1_.gapStart());
}

UnitsView GapBuffer::afterGap() const noexcept {
  if (wide_) return QStringView(utf16_.after(), utf16_.afterSize());
  return UnitsView::latin1(latin1_.after(), latin1_.afterSize());
}

bool GapBuffer::equals(QStringView text) const noexcept {
  if (text.size() != size()) return false;
  const UnitsView before = beforeGap();
  return UnitsView(text.first(before.size())) == before && UnitsView(text.sliced(before.size())) == afterGap();
}

UnitsView GapBuffer::linearize() noexcept {
  const qsizetype total = size();
  if (wide_) {
    utf16_.moveGapTo(total);
  } else {
    latin1_.moveGapTo(total);
  }
  return beforeGap();
}

std::optional<std::string_view> GapBuffer::linearAscii() noexcept {
  if (wide_ || nonAscii_ > 0) return std::nullopt;
  const UnitsView text = linearize();
  return std::string_view(reinterpret_cast<const char*>(text.latin1()), static_cast<std::size_t>(text.size()));
}

std::string GapBuffer::toUtf8(const Utf8ConversionSettings& settings) const {
  if (wide_) {
    return encodeUtf8(QStringView(utf16_.before(), utf16_.gapStart()), QStringView(utf16_.after(), utf16_.afterSize()),
                      settings);
  }
  const UnitsView before = beforeGap();
  const UnitsView after = afterGap();
  std::string out;
  out.reserve(static_cast<std::size_t>(size() + nonAscii_));
  for (const UnitsView half : {before, after}) {
    if (nonAscii_ == 0) {
      out.append(reinterpret_cast<const char*>(half.latin1()), static_cast<std::size_t>(half.size()));
      continue;
    }
    for (qsizetype i = 0; i < half.size(); ++i) {
      const unsigned char unit = half.latin1()[i];
      if (unit < 0x80) {
        out.push_back(static_cast<char>(unit));
      } else {
        out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
      }
    }
  }
  return out;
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
  const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
  if (!wide_) {
    // Narrowed straight into the gap, checked on the way; a unit past
    // Latin-1 widens the text first (the gap's bytes are of no account).
    reserve(position, text.size());
    latin1_.moveGapTo(position);
    const qsizetype nonAscii = NarrowLatin1(units, text.size(), latin1_.gap());
    if (nonAscii >= 0) {
      latin1_.grow(text.size());
      nonAscii_ += nonAscii;
      return;
    }
    widen(position, text.size());
  }
  reserve(position, text.size());
  utf16_.moveGapTo(position);
  utf16_.fill(units, text.size());
}

void GapBuffer::reserve(qsizetype position, qsizetype units, bool wide) {
  position = std::clamp<qsizetype>(position, 0, size());
  if (wide && !wide_) {
    widen(position, units);
    return;
  }
  if (wide_) {
    if (utf16_.gapLength() >= units) return;
    const qsizetype capacity = RoomFor(size() + units);
    // Taken before anything changes: when it fails, the text stays as it is.
    auto fresh = std::make_unique_for_overwrite<char16_t[]>(static_cast<std::size_t>(capacity));
    utf16_.moveInto(std::move(fresh), capacity, position);
  } else {
    if (latin1_.gapLength() >= units) return;
    const qsizetype capacity = RoomFor(size() + units);
    auto fresh = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(capacity));
    latin1_.moveInto(std::move(fresh), capacity, position);
  }
}

void GapBuffer::widen(qsizetype position, qsizetype extra) {
  const qsizetype total = size();
  const qsizetype capacity = RoomFor(total + std::max<qsizetype>(extra, 0));
  auto fresh = std::make_unique_for_overwrite<char16_t[]>(static_cast<std::size_t>(capacity));
  // The gap goes to its place in the bytes first, so that the text is
  // widened as two runs straight to theirs, on threads for a long text:
  // the wide buffer's pages are first touched there too.
  latin1_.moveGapTo(position);
  const qsizetype tail = total - position;
  widenLatin1(latin1_.before(), position, fresh.get());
  widenLatin1(latin1_.after(), tail, fresh.get() + capacity - tail);
  utf16_.adopt(std::move(fresh), capacity, position, capacity - tail);
  latin1_.clear();
  wide_ = true;
  nonAscii_ = 0;
}

void GapBuffer::remove(qsizetype position, qsizetype length) noexcept {
  const qsizetype total = size();
  position = std::clamp<qsizetype>(position, 0, total);
  length = std::clamp<qsizetype>(length, 0, total - position);
  if (length == 0) return;
  if (wide_) {
    utf16_.remove(position, length);
    return;
  }
  if (nonAscii_ > 0) {
    const UnitsView before = beforeGap();
    const UnitsView after = afterGap();
    const qsizetype end = position + length;
    const qsizetype split = before.size();
    if (position < split) nonAscii_ -= CountNonAscii(before.latin1() + position, std::min(end, split) - position);
    if (end > split) {
      const qsizetype from = std::max(position, split) - split;
      nonAscii_ -= CountNonAscii(after.latin1() + from, end - split - from);
    }
  }
  latin1_.remove(position, length);
}

void GapBuffer::releaseSpareRoom() noexcept {
  const qsizetype remaining = size();
  const qsizetype held = wide_ ? utf16_.capacity() : latin1_.capacity();
  if (held <= kShrinkFloor || held <= MostRoomFor(remaining)) return;
  const qsizetype capacity = RoomFor(remaining);
  const qsizetype gapAt = wide_ ? utf16_.gapStart() : latin1_.gapStart();
  // Without memory for the smaller buffer, the larger one simply stays.
  if (wide_) {
    std::unique_ptr<char16_t[]> fresh(new (std::nothrow) char16_t[static_cast<std::size_t>(capacity)]);
    if (fresh != nullptr) utf16_.moveInto(std::move(fresh), capacity, gapAt);
  } else {
    std::unique_ptr<unsigned char[]> fresh(new (std::nothrow) unsigned char[static_cast<std::size_t>(capacity)]);
    if (fresh != nullptr) latin1_.moveInto(std::move(fresh), capacity, gapAt);
  }
}

qsizetype GapBuffer::assignUtf8(std::string_view text, const Utf8ConversionSettings& settings) {
  const auto most = static_cast<qsizetype>(text.size());
  const AsciiScan scan = scanAscii(text, settings);
  if (scan.ascii) {
    // Its own bytes, one a unit.
    unsigned char* out = latin1_.bufferFor(most);
    copyBytes(text, out, settings);
    latin1_.setSize(most);
    utf16_.clear();
    wide_ = false;
    nonAscii_ = 0;
    return scan.firstLetter;
  }
  // Never more units than bytes; what is left over stays as the gap.
  char16_t* out = utf16_.bufferFor(most);
  const Utf8Decoded decoded = decodeUtf8(text, out, settings);
  utf16_.setSize(decoded.units);
  latin1_.clear();
  wide_ = true;
  nonAscii_ = 0;
  return decoded.firstCandidate;
}

qsizetype GapBuffer::adoptUtf8(OwnedUtf8 text, const Utf8ConversionSettings& settings) {
  const std::string_view bytes(text.bytes.get(), static_cast<std::size_t>(text.size));
  const AsciiScan scan = scanAscii(bytes, settings);
  if (!scan.ascii) return assignUtf8(bytes, settings);
  std::unique_ptr<unsigned char[]> units(reinterpret_cast<unsigned char*>(text.bytes.release()));
  latin1_.adopt(std::move(units), text.capacity, text.size, text.capacity);
  utf16_.clear();
  wide_ = false;
  nonAscii_ = 0;
  return scan.firstLetter;
}

void GapBuffer::assign(QStringView text) {
  if (holds(text)) {
    const QString copy = text.toString();
    assign(copy);
    return;
  }
  const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
  if (fitsLatin1(text)) {
    unsigned char* out = latin1_.bufferFor(text.size());
    nonAscii_ = NarrowLatin1(units, text.size(), out);
    latin1_.setSize(text.size());
    utf16_.clear();
    wide_ = false;
  } else {
    char16_t* out = utf16_.bufferFor(text.size());
    CopyUnits(out, units, text.size());
    utf16_.setSize(text.size());
    latin1_.clear();
    wide_ = true;
    nonAscii_ = 0;
  }
}

void GapBuffer::clear() noexcept {
  latin1_.clear();
  utf16_.clear();
  wide_ = false;
  nonAscii_ = 0;
}

bool GapBuffer::holds(QStringView text) const noexcept { return wide_ && utf16_.holds(text.utf16()); }

}  // namespace posfilter
