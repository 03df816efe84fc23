// The part of a single-line edit's text that can be seen, laid out: a
// QTextLayout of a slice around the visible window, never of the whole
// text. The horizontal scroll is kept as "first visible character + pixel
// offset", so that no operation needs the width of the whole text, and it
// follows the caret by QLineEdit's rules: the caret scrolls into view at
// the edge it left by, and the text's end never leaves a gap at the right
// of a text that does not fit.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <optional>

#include "gap_buffer.h"

namespace posfilter {

class VisibleLine {
 public:
  explicit VisibleLine(const GapBuffer& text) : text_(text) {}

  void setFont(const QFont& font);
  // The width of the line's rectangle, in pixels.
  void setWidth(qreal width);
  // The direction of the text, which QLineEdit takes from its first strong
  // character: right-to-left text is laid out and aligned to the right.
  // A line too long to lay out whole is always laid out left to right.
  void setDirection(Qt::LayoutDirection direction);
  // `removed` units at `position` gave way to `inserted` units.
  void textChanged(qsizetype position, qsizetype removed, qsizetype inserted);
  // An input method's uncommitted text, shown at `position` without being
  // part of the text; `cursor` is the caret inside it, -1 to hide it.
  void setPreedit(qsizetype position, const QString& text, const QList<QTextLayout::FormatRange>& formats, int cursor);
  [[nodiscard]] bool hasPreedit() const { return !preedit_.isEmpty(); }

  // Scrolls as QLineEdit does for a caret at `cursor`.
  void scrollToCursor(qsizetype cursor);

  // The laid-out slice [sliceStart(), sliceEnd()) of the text, with the
  // preedit inside it where it falls there. Valid after scrollToCursor().
  [[nodiscard]] const QTextLayout& layout();
  [[nodiscard]] qsizetype sliceStart() const { return sliceStart_; }
  [[nodiscard]] qsizetype sliceEnd() const { return sliceEnd_; }
  // The layout's x at the line rectangle's left edge.
  [[nodiscard]] qreal left();
  [[nodiscard]] qreal ascent();

  // The position in the layout's own text of text position `position`
  // (which must lie in the slice): the preedit shifts what follows it.
  [[nodiscard]] int layoutPosition(qsizetype position) const;
  // The caret's position in the layout, inside the preedit where there is one.
  [[nodiscard]] int layoutCursor(qsizetype cursor) const;

  // The x of a text position relative to the line's left edge; none when it
  // lies outside the laid-out slice.
  [[nodiscard]] std::optional<qreal> xOf(qsizetype position);
  // The text position at x (relative to the line's left edge), clamped to
  // the slice.
  [[nodiscard]] qsizetype positionAt(qreal x, QTextLine::CursorPosition mode = QTextLine::CursorBetweenCharacters);
  // The extent [x, x + width) of the character at `position` relative to the
  // line's left edge; none outside the slice.
  [[nodiscard]] std::optional<std::pair<qreal, qreal>> characterExtent(qsizetype position);

  // Texts up to this many units are laid out whole, exactly as QLineEdit
  // does; longer ones only around what is seen.
  static constexpr qsizetype kWholeLayoutLimit = 4096;

 private:
  // Lays out [start, end), the preedit included where it falls inside.
  void LayOut(qsizetype start, qsizetype end);
  // Lays out enough around anchor_ to cover the line and a margin.
  void EnsureLayout();
  // Lays out enough before `position` to reach `pixels` to its left.
  void LayOutBackFrom(qsizetype position, qreal pixels);
  // Makes the layout's x `left` the line's left edge.
  void AnchorAt(qreal left);
  [[nodiscard]] qreal LayoutX(qsizetype position) const;
  // Whether the preedit falls inside the laid-out slice.
  [[nodiscard]] bool PreeditInSlice() const;
  // The text position of a position in the layout's own text, clamped to
  // the slice; the inverse of layoutPosition().
  [[nodiscard]] qsizetype TextPosition(int inLayout) const;
  [[nodiscard]] qsizetype ClusterStart(qsizetype position) const;
  [[nodiscard]] qsizetype ClusterEnd(qsizetype position) const;
  [[nodiscard]] bool Whole() const { return sliceStart_ == 0 && sliceEnd_ == text_.size(); }

  const GapBuffer& text_;
  QFont font_;
  qreal width_ = 0;
  Qt::LayoutDirection direction_ = Qt::LeftToRight;

  // The scroll: the line's left edge is at the x of anchor_ plus offset_.
  // A line laid out whole keeps QLineEdit's own measure instead, the left
  // edge's x in the whole layout: right-to-left text moves its start when
  // text is added, so no character anchors it there.
  qsizetype anchor_ = 0;
  qreal offset_ = 0;
  std::optional<qreal> wholeScroll_;

  std::unique_ptr<QTextLayout> layout_;
  qsizetype sliceStart_ = 0;
  qsizetype sliceEnd_ = 0;
  bool valid_ = false;

  qsizetype preeditPosition_ = 0;
  QString preedit_;
  QList<QTextLayout::FormatRange> preeditFormats_;
  int preeditCursor_ = 0;
};

}  // namespace posfilter
