#include "gap_buffer.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>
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
// Units converted to UTF-8 at a time: bounds the scratch buffer.
constexpr qsizetype kUtf8Chunk = 16384;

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

// The UTF-8 length of the units, and whether every surrogate in them is
// half of a pair; `pendingHigh` carries a high surrogate from one run of
// units to the next.
struct Utf8Measure {
  std::size_t bytes = 0;
  bool paired = true;
  bool pendingHigh = false;
};

// Unit by unit: the lengths of the BMP beyond ASCII and of pairs, and
// whether every surrogate is paired.
void MeasureUnits(QStringView text, Utf8Measure& measure) {
  for (const QChar character : text) {
    const char16_t unit = character.unicode();
    if (measure.pendingHigh && !QChar::isLowSurrogate(unit)) measure.paired = false;
    if (unit < 0x80) {
      measure.bytes += 1;
    } else if (unit < 0x800 || QChar::isHighSurrogate(unit)) {
      measure.bytes += 2;  // a pair is four bytes, two per unit
    } else if (QChar::isLowSurrogate(unit)) {
      if (!measure.pendingHigh) measure.paired = false;
      measure.bytes += 2;
    } else {
      measure.bytes += 3;
    }
    measure.pendingHigh = QChar::isHighSurrogate(unit);
  }
}

void Measure(QStringView text, Utf8Measure& measure) {
  const char16_t* units = text.utf16();
  const qsizetype size = text.size();
  // Runs of ASCII, this program's usual text, a block at a time in a loop
  // that the compiler can vectorize; other blocks unit by unit.
  constexpr qsizetype kBlock = 32;
  qsizetype at = 0;
  while (at < size) {
    const qsizetype end = std::min(size, at + kBlock);
    if (!measure.pendingHigh && end - at == kBlock) {
      char16_t any = 0;
      for (qsizetype i = 0; i < kBlock; ++i) any |= units[at + i];
      if (any < 0x80) {
        measure.bytes += kBlock;
        at = end;
        continue;
      }
    }
    MeasureUnits(QStringView(units + at, end - at), measure);
    at = end;
  }
}

// Appends `text` as UTF-8, a chunk at a time and never splitting a
// surrogate pair between chunks. QStringView::toUtf8 rather than a
// QStringEncoder, for text with a lone surrogate: the bytes, its '?'
// included, are then those that QString::toUtf8 gives.
void AppendUtf8(std::string& out, QStringView text) {
  while (!text.isEmpty()) {
    qsizetype count = std::min(text.size(), kUtf8Chunk);
    if (count < text.size() && text[count - 1].isHighSurrogate()) --count;
    const QByteArray bytes = text.first(count).toUtf8();
    out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    text = text.sliced(count);
  }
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

std::string GapBuffer::toUtf8() const {
  const QStringView before = beforeGap();
  const QStringView after = afterGap();
  Utf8Measure measure;
  Measure(before, measure);
  Measure(after, measure);
  if (measure.pendingHigh) measure.paired = false;
  std::string out;
  if (measure.paired) {
    // Well-formed text: encoded straight into the result, both runs through
    // one encoder, which carries a pair that the gap splits.
    out.resize(measure.bytes);
    QStringEncoder encoder(QStringEncoder::Utf8);
    char* end = encoder.appendToBuffer(out.data(), before);
    end = encoder.appendToBuffer(end, after);
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
  }
  // A lone surrogate: written as QString::toUtf8 writes it, a '?'.
  out.reserve(measure.bytes);
  if (!before.isEmpty() && !after.isEmpty() && before.back().isHighSurrogate() && after.front().isLowSurrogate()) {
    const char16_t pair[2] = {before.back().unicode(), after.front().unicode()};
    AppendUtf8(out, before.chopped(1));
    AppendUtf8(out, QStringView(pair, 2));
    AppendUtf8(out, after.sliced(1));
  } else {
    AppendUtf8(out, before);
    AppendUtf8(out, after);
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

void GapBuffer::assignUtf8(std::string_view text) {
  // Stateless: a sequence cut short at the end decodes to a replacement
  // character, as in QString::fromUtf8, rather than waiting for more.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
  // Room for the most units the bytes can decode to; what is left over
  // stays as the gap.
  const qsizetype most = decoder.requiredSpace(bytes.size());
  if (capacity_ < most + kMinimumGap || capacity_ > MostRoomFor(most)) {
    // The new buffer first: if it cannot be had, the old text stays.
    const qsizetype wanted = RoomFor(most);
    auto fresh = std::make_unique_for_overwrite<char16_t[]>(static_cast<std::size_t>(wanted));
    units_ = std::move(fresh);
    capacity_ = wanted;
  }
  auto* start = reinterpret_cast<QChar*>(units_.get());
  const QChar* end = decoder.appendToBuffer(start, bytes);
  gapStart_ = end - start;
  gapEnd_ = capacity_;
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
