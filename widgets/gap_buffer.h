// The text of a single-line edit: UTF-16 code units in one buffer with a gap
// at the last edit. Typing, deleting and undoing at one place cost O(1) each
// however long the text is; moving the place of editing costs one move of
// the characters between the old and the new place.
#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <vector>

namespace posfilter {

class GapBuffer {
 public:
  [[nodiscard]] qsizetype size() const noexcept;
  [[nodiscard]] bool isEmpty() const noexcept { return size() == 0; }
  [[nodiscard]] char16_t at(qsizetype position) const noexcept;

  // A copy of `length` units from `position`, clamped to the text.
  [[nodiscard]] QString mid(qsizetype position, qsizetype length) const;
  [[nodiscard]] QString toString() const;
  // The text as UTF-8, converted straight from both halves: no QString copy
  // of the whole text on the way.
  [[nodiscard]] std::string toUtf8() const;

  void insert(qsizetype position, QStringView text);
  void remove(qsizetype position, qsizetype length);
  // Replaces the whole text; the buffer keeps only a small gap after it.
  void assign(QStringView text);
  void clear();

  // Units held, gap included: what the text costs in memory.
  [[nodiscard]] qsizetype capacity() const noexcept;

 private:
  void MoveGapTo(qsizetype position);
  void EnsureGap(qsizetype needed);

  std::vector<char16_t> units_;
  qsizetype gapStart_ = 0;
  qsizetype gapEnd_ = 0;
};

}  // namespace posfilter
