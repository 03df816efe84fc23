// The text of a single-line edit: UTF-16 code units in one buffer with a gap
// at the last edit. Typing, deleting and undoing at one place cost O(1) each
// however long the text is; moving the place of editing costs one move of
// the characters between the old and the new place. The gap grows by an
// eighth of the text at a time, so a text costs 2.25 bytes per unit after it
// grew or was assigned; releaseSpareRoom() shrinks the buffer once it would
// hold more than a quarter again as much as the text (2.5 bytes per unit).
//
// Every change that can allocate gives the strong guarantee: when the
// allocation fails (std::bad_alloc), the text is as it was. A removal never
// allocates, so that an edit can make room first and then change the text
// with nothing left that can fail.
#pragma once

#include <QString>
#include <QStringView>
#include <memory>
#include <string>
#include <string_view>

#include "utf8_conversion.h"

namespace posfilter {

class GapBuffer {
 public:
  GapBuffer() = default;
  GapBuffer(const GapBuffer& other);
  GapBuffer& operator=(const GapBuffer& other);
  GapBuffer(GapBuffer&& other) noexcept;
  GapBuffer& operator=(GapBuffer&& other) noexcept;
  ~GapBuffer() = default;

  [[nodiscard]] qsizetype size() const noexcept;
  [[nodiscard]] bool isEmpty() const noexcept { return size() == 0; }
  [[nodiscard]] char16_t at(qsizetype position) const noexcept;

  // A copy of `length` units from `position`, clamped to the text.
  [[nodiscard]] QString mid(qsizetype position, qsizetype length) const;
  [[nodiscard]] QString toString() const;
  // The text as the runs of units before and after the gap, valid until the
  // next change: for scans that should not pay at() per unit.
  [[nodiscard]] QStringView beforeGap() const noexcept { return QStringView(units_.get(), gapStart_); }
  [[nodiscard]] QStringView afterGap() const noexcept {
    return QStringView(units_.get() + gapEnd_, capacity_ - gapEnd_);
  }
  // Whether the text is `text`, compared half by half in place.
  [[nodiscard]] bool equals(QStringView text) const noexcept;
  // The whole text as one view, after moving the gap to the end (a move of
  // the units after the gap); valid until the next change.
  [[nodiscard]] QStringView linearize();
  // The text as UTF-8, as QString::toUtf8 gives it, converted straight
  // from both halves: no QString copy of the whole text on the way.
  [[nodiscard]] std::string toUtf8(const Utf8ConversionSettings& settings = {}) const;

  // The units at [position, position + length), clamped to the text,
  // copied to `out`, which must have room for them.
  void copyTo(qsizetype position, qsizetype length, char16_t* out) const noexcept;

  void insert(qsizetype position, QStringView text);
  // Makes room for `units` more units: inserting as many, anywhere, then
  // allocates nothing (until releaseSpareRoom()). A new buffer gets its gap
  // at `position`.
  void reserve(qsizetype position, qsizetype units);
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
  // assign() from UTF-8, decoded straight into the buffer as
  // QString::fromUtf8 decodes it, with no QString on the way. Returns the
  // position of the first unit that is an ASCII letter or not ASCII (size()
  // when none): no strong character stands before it.
  qsizetype assignUtf8(std::string_view text, const Utf8ConversionSettings& settings = {});
  void clear() noexcept;

  // Units held, gap included: what the text costs in memory.
  [[nodiscard]] qsizetype capacity() const noexcept { return capacity_; }
  // Whether `text` is a view into this buffer, which a change would move.
  [[nodiscard]] bool holds(QStringView text) const noexcept;

 private:
  void moveGapTo(qsizetype position) noexcept;
  // Moves the text into `units`, a fresh buffer of `capacity` units, with
  // the gap at `gapAt`, so the text is copied once rather than copied and
  // then moved.
  void moveInto(std::unique_ptr<char16_t[]> units, qsizetype capacity, qsizetype gapAt) noexcept;
  [[nodiscard]] qsizetype gapLength() const noexcept { return gapEnd_ - gapStart_; }

  // Not a std::vector: growing it would zero the new units before they are
  // copied over, a second pass over every unit of a long text.
  std::unique_ptr<char16_t[]> units_;
  qsizetype capacity_ = 0;
  qsizetype gapStart_ = 0;
  qsizetype gapEnd_ = 0;
};

}  // namespace posfilter
