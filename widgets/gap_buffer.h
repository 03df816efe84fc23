// The text of a single-line edit: UTF-16 code units in one buffer with a gap
// at the last edit. Typing, deleting and undoing at one place cost O(1) each
// however long the text is; moving the place of editing costs one move of
// the characters between the old and the new place. The gap grows by an
// eighth of the text at a time, so a text costs 2.25 bytes per unit after it
// grew or was assigned; removals shrink the buffer once it would hold more
// than a quarter again as much as the text (2.5 bytes per unit).
#pragma once

#include <QString>
#include <QStringView>
#include <memory>
#include <string>
#include <string_view>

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
  // The text as UTF-8, converted straight from both halves: no QString copy
  // of the whole text on the way.
  [[nodiscard]] std::string toUtf8() const;

  void insert(qsizetype position, QStringView text);
  void remove(qsizetype position, qsizetype length);
  // Replaces the whole text in one copy, into the buffer it has if that
  // fits, else into a new one taken after the old one is freed; a new
  // buffer leaves a gap of an eighth of the text after it.
  void assign(QStringView text);
  // assign() from UTF-8, decoded straight into the buffer as
  // QString::fromUtf8 decodes it, with no QString on the way.
  void assignUtf8(std::string_view text);
  void clear();

  // Units held, gap included: what the text costs in memory.
  [[nodiscard]] qsizetype capacity() const noexcept { return capacity_; }

 private:
  void MoveGapTo(qsizetype position);
  // Makes room for `needed` units; a new buffer gets its gap at `position`,
  // so the text is copied once rather than copied and then moved.
  void EnsureGap(qsizetype position, qsizetype needed);
  // Moves the text into a fresh buffer of `capacity` units, gap at `gapAt`.
  void Reallocate(qsizetype capacity, qsizetype gapAt);
  [[nodiscard]] qsizetype GapLength() const noexcept { return gapEnd_ - gapStart_; }
  [[nodiscard]] bool Holds(QStringView text) const noexcept;

  // Not a std::vector: growing it would zero the new units before they are
  // copied over, a second pass over every unit of a long text.
  std::unique_ptr<char16_t[]> units_;
  qsizetype capacity_ = 0;
  qsizetype gapStart_ = 0;
  qsizetype gapEnd_ = 0;
};

}  // namespace posfilter
