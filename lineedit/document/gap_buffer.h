// The text of a single-line edit: its UTF-16 code units in one buffer with a
// gap at the last edit. While every unit is Latin-1 (below U+0100) each is
// held as one byte, so that a field of digits costs a byte a digit; the
// first unit past Latin-1 widens the buffer to UTF-16 for good (until the
// next assign). Positions and sizes count UTF-16 units either way. Typing, deleting and undoing at one place cost O(1)
// each however long the text is; moving the place of editing costs one move of the characters between the old and the
// new place. The gap grows by an eighth of the text at a time, so a text costs 2.25 bytes per unit after it grew or was
// assigned (1.125 bytes while Latin-1); releaseSpareRoom() shrinks the buffer once it would hold more than a quarter
// again as much as the text.
//
// Every change that can allocate gives the strong guarantee: when the
// allocation fails (std::bad_alloc), the text is as it was. A removal never
// allocates, so that an edit can make room first and then change the text
// with nothing left that can fail.
#pragma once

#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "units_view.h"
#include "utf8_conversion.h"

namespace posfilter {

// UTF-8 bytes in a buffer of their own, handed over whole: the buffer may
// hold more than the text (`capacity` bytes in all).
struct OwnedUtf8 {
  std::unique_ptr<char[]> bytes;
  qsizetype size = 0;
  qsizetype capacity = 0;
};

class GapBuffer {
 public:
  GapBuffer() = default;
  GapBuffer(const GapBuffer& other);
  GapBuffer& operator=(const GapBuffer& other);
  GapBuffer(GapBuffer&& other) noexcept;
  GapBuffer& operator=(GapBuffer&& other) noexcept;
  ~GapBuffer() = default;

  [[nodiscard]] qsizetype size() const noexcept { return wide_ ? utf16_.size() : latin1_.size(); }
  [[nodiscard]] bool isEmpty() const noexcept { return size() == 0; }
  [[nodiscard]] char16_t at(qsizetype position) const noexcept {
    return wide_ ? utf16_.at(position) : char16_t{latin1_.at(position)};
  }
  // Whether the units are held as one byte each.
  [[nodiscard]] bool isLatin1() const noexcept { return !wide_; }

  // A copy of `length` units from `position`, clamped to the text.
  [[nodiscard]] QString mid(qsizetype position, qsizetype length) const;
  [[nodiscard]] QString toString() const;
  // The text as the runs of units before and after the gap, valid until the
  // next change: for scans that should not pay at() per unit.
  [[nodiscard]] UnitsView beforeGap() const noexcept;
  [[nodiscard]] UnitsView afterGap() const noexcept;
  // Whether the text is `text`, compared half by half in place.
  [[nodiscard]] bool equals(QStringView text) const noexcept;
  // The whole text as one view, after moving the gap to the end (a move of
  // the units after the gap); valid until the next change.
  [[nodiscard]] UnitsView linearize() noexcept;
  // The text as UTF-8, as QString::toUtf8 gives it, converted straight
  // from both halves: no QString copy of the whole text on the way.
  [[nodiscard]] std::string toUtf8(const Utf8ConversionSettings& settings = {}) const;
  // When the text is all ASCII, which is its own UTF-8: the bytes where
  // they lie, after moving the gap to the end; valid until the next change.
  [[nodiscard]] std::optional<std::string_view> linearAscii() noexcept;

  // The units at [position, position + length), clamped to the text,
  // copied to `out`, which must have room for them.
  void copyTo(qsizetype position, qsizetype length, char16_t* out) const noexcept;

  void insert(qsizetype position, QStringView text);
  // Makes room for `units` more units, widening the buffer first when
  // `wide` (some of them are past Latin-1): inserting as many, anywhere,
  // then allocates nothing (until releaseSpareRoom()). A new buffer gets
  // its gap at `position`.
  void reserve(qsizetype position, qsizetype units, bool wide = false);
  // Keeps the room that the units leave, so that it never allocates.
  void remove(qsizetype position, qsizetype length) noexcept;
  // Shrinks a buffer that holds more than a quarter again as much as its
  // text to an eighth more, when memory for the smaller one can be had;
  // otherwise keeps it as it is.
  void releaseSpareRoom() noexcept;
  // Replaces the whole text in one copy, into the buffer it has if that
  // fits, else into a new one; a new buffer leaves a gap of an eighth of
  // the text after it. The old buffer is freed only once the new one is
  // had, so that a failed allocation keeps the old text.
  void assign(QStringView text);
  // assign() from UTF-8, decoded as QString::fromUtf8 decodes it, with no
  // QString on the way: ASCII is copied as it is. Returns the position of
  // the first unit that is an ASCII letter or not ASCII (size() when
  // none): no strong character stands before it.
  qsizetype assignUtf8(std::string_view text, const Utf8ConversionSettings& settings = {});
  // assignUtf8() that keeps the bytes' own buffer as the text when they
  // are ASCII: nothing is copied. Other text is decoded as assignUtf8()
  // decodes it, and its buffer freed.
  qsizetype adoptUtf8(OwnedUtf8 text, const Utf8ConversionSettings& settings = {});
  void clear() noexcept;

  // Units the buffer has room for, gap included.
  [[nodiscard]] qsizetype capacity() const noexcept { return wide_ ? utf16_.capacity() : latin1_.capacity(); }
  // Bytes held, gap included: what the text costs in memory.
  [[nodiscard]] qsizetype bytesHeld() const noexcept {
    return wide_ ? utf16_.capacity() * qsizetype{sizeof(char16_t)} : latin1_.capacity();
  }
  // Whether `text` is a view into this buffer, which a change would move.
  [[nodiscard]] bool holds(QStringView text) const noexcept;

 private:
  // One buffer with a gap, of one kind of unit.
  template <typename Unit>
  class Store {
   public:
    [[nodiscard]] qsizetype size() const noexcept { return capacity_ - (gapEnd_ - gapStart_); }
    [[nodiscard]] qsizetype capacity() const noexcept { return capacity_; }
    [[nodiscard]] qsizetype gapStart() const noexcept { return gapStart_; }
    [[nodiscard]] Unit at(qsizetype position) const noexcept {
      return position < gapStart_ ? units_[position] : units_[position + gapEnd_ - gapStart_];
    }
    [[nodiscard]] const Unit* before() const noexcept { return units_.get(); }
    [[nodiscard]] const Unit* after() const noexcept { return units_.get() + gapEnd_; }
    [[nodiscard]] qsizetype afterSize() const noexcept { return capacity_ - gapEnd_; }
    [[nodiscard]] qsizetype gapLength() const noexcept { return gapEnd_ - gapStart_; }
    [[nodiscard]] bool holds(const void* unit) const noexcept;

    template <typename Out>
    void copyTo(qsizetype position, qsizetype length, Out* out) const noexcept;
    // Copies `count` units of `from` into the gap at its start, which must
    // have room for them.
    void fill(const Unit* from, qsizetype count) noexcept;
    // The gap's first unit, for units written there before grow() takes
    // them into the text.
    [[nodiscard]] Unit* gap() noexcept { return units_.get() + gapStart_; }
    void grow(qsizetype units) noexcept;
    void moveGapTo(qsizetype position) noexcept;
    // Lays the text of `other` out in `units`, a fresh buffer of `capacity`
    // units, with the gap at `gapAt`, so the text is copied once rather
    // than copied and then moved.
    void takeFrom(const Store& other, std::unique_ptr<Unit[]> units, qsizetype capacity, qsizetype gapAt) noexcept;
    // takeFrom() of its own text: the old buffer goes once it is copied.
    void moveInto(std::unique_ptr<Unit[]> units, qsizetype capacity, qsizetype gapAt) noexcept {
      const Store old(std::move(*this));
      takeFrom(old, std::move(units), capacity, gapAt);
    }
    void remove(qsizetype position, qsizetype length) noexcept;
    // A buffer of `capacity` units laid out already, its gap at
    // [gapStart, gapEnd).
    void adopt(std::unique_ptr<Unit[]> units, qsizetype capacity, qsizetype gapStart, qsizetype gapEnd) noexcept;
    // The buffer for a whole new text of at most `most` units: the one it
    // has when that fits well, else a new one, taken before the old goes.
    Unit* bufferFor(qsizetype most);
    void setSize(qsizetype size) noexcept;
    void clear() noexcept;

   private:
    // Not a std::vector: growing it would zero the new units before they
    // are copied over, a second pass over every unit of a long text.
    std::unique_ptr<Unit[]> units_;
    qsizetype capacity_ = 0;
    qsizetype gapStart_ = 0;
    qsizetype gapEnd_ = 0;
  };

  // The buffer widened to UTF-16 with room for `extra` more units and its
  // gap at `position`; the Latin-1 one is freed once the wide one is had.
  void widen(qsizetype position, qsizetype extra);

  bool wide_ = false;
  Store<unsigned char> latin1_;
  Store<char16_t> utf16_;
  // Units of the Latin-1 text past ASCII, so that the UTF-8 of a text of
  // digits is known to be its bytes without a scan.
  qsizetype nonAscii_ = 0;
};

}  // namespace posfilter
