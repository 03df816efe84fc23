// The part of a single-line edit's text that can be seen, laid out: a
// QTextLayout of a slice around the visible window, never of the whole
// text. The horizontal scroll is kept as "a text position + pixel offset",
// so that no operation needs the width of the whole text, and it follows
// the caret by QLineEdit's rules: the caret scrolls into view at the edge
// it left by, and the text's end never leaves a gap beside a text that
// does not fit.
//
// The layout is a cache with two levels of validity, as an editor's line
// layout cache keeps them. The slice's layout holds until the text, the
// font, the direction or the preedit changes; whether it covers the field
// is checked again only when the width or the scroll changes, and a slice
// that was grown as far as it may grow is final for every scroll inside
// it. So a repaint after a keystroke lays out nothing, and no text, of any
// script or width, makes a call lay out more than a bounded slice. Nothing
// outside this class holds the layout: it draws, and answers the caret's
// and the mouse's questions itself.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <utility>

#include "gap_buffer.h"

class QPainter;

namespace posfilter {

class VisibleLine {
 public:
  explicit VisibleLine(const GapBuffer& text) : text_(text) {}

  void setFont(const QFont& font);
  // The width of the line's rectangle, in pixels.
  void setWidth(qreal width);
  // The paragraph's direction, which QLineEdit takes from the text's first
  // strong character: right-to-left text is laid out, aligned and scrolled
  // from the right, however long it is.
  void setDirection(Qt::LayoutDirection direction);
  // Where a text that fits stands: Qt::AlignLeft, Qt::AlignRight or
  // Qt::AlignHCenter, already made visual. QLineEdit makes it visual by the
  // text's own direction, without the preedit: that differs from the
  // paragraph's where the preedit brings the first strong character.
  void setAlignment(Qt::Alignment visual);
  // `removed` units at `position` gave way to `inserted` units.
  void textChanged(qsizetype position, qsizetype removed, qsizetype inserted);
  // An input method's uncommitted text, shown at `position` without being
  // part of the text; `cursor` is the caret inside it, -1 to hide it.
  void setPreedit(qsizetype position, const QString& text, const QList<QTextLayout::FormatRange>& formats, int cursor);
  [[nodiscard]] bool hasPreedit() const { return !preedit_.isEmpty(); }
  [[nodiscard]] const QString& preedit() const { return preedit_; }

  // Scrolls as QLineEdit does for a caret at `cursor`.
  void scrollToCursor(qsizetype cursor);

  // Draws what is seen of the line, the line's rectangle having its top
  // left at `lineTopLeft` and its font the ascent `fontAscent`: the text,
  // the selection [start, end) in its format, and
  // the caret at `cursor` when there is a `cursorWidth`; nothing outside
  // `clip`.
  struct Selection {
    qsizetype start = 0;
    qsizetype end = 0;
    QTextCharFormat format;
  };
  void draw(QPainter* painter, QPointF lineTopLeft, int fontAscent, const Selection& selection, const QRectF& clip,
            qsizetype cursor, std::optional<int> cursorWidth);

  // The x of the caret at text position `cursor` (inside the preedit where
  // there is one), relative to the line's left edge, in whole pixels.
  [[nodiscard]] qreal cursorX(qsizetype cursor);
  // The height of the laid-out line.
  [[nodiscard]] qreal height();
  // The line's ascent, rounded as QLineEdit rounds it: the tallest of the
  // fonts that the text falls back on.
  [[nodiscard]] int ascent();
  // The height of the ink of the text and its preedit, as
  // QFontMetrics::boundingRect() measures it: what QLineEdit centres on when
  // it is taller than the font. A long line is measured over its slice.
  [[nodiscard]] int inkHeight();
  // The text position at x (relative to the line's left edge), clamped to
  // the slice.
  [[nodiscard]] qsizetype positionAt(qreal x, QTextLine::CursorPosition mode = QTextLine::CursorBetweenCharacters);
  // The extent [x, x + width) of the character at `position` relative to the
  // line's left edge; none outside the slice.
  [[nodiscard]] std::optional<std::pair<qreal, qreal>> characterExtent(qsizetype position);

  // The laid-out slice of the text, [sliceStart(), sliceEnd()).
  [[nodiscard]] qsizetype sliceStart() const { return sliceStart_; }
  [[nodiscard]] qsizetype sliceEnd() const { return sliceEnd_; }

  // Texts up to this many units are laid out whole, exactly as QLineEdit
  // does; longer ones only around what is seen.
  static constexpr qsizetype kWholeLayoutLimit = 4096;
  // Texts up to this many units are laid out whole once per change, beside
  // the slice, to find the fraction of a pixel at which the slice stands
  // in the whole line; twice kWholeLayoutLimit, so that no edit costs more
  // than laying out two texts at that limit.
  static constexpr qsizetype kMeasureLimit = 8192;
  // The most units that a slice grows to on the side it grows, when the
  // characters there are too narrow (zero-width ones, say) to fill the line.
  static constexpr qsizetype kLargestChunk = 1024;

 private:
  // A layout of [start, end), the preedit included where it falls inside.
  [[nodiscard]] std::unique_ptr<QTextLayout> makeLayout(qsizetype start, qsizetype end) const;
  // Lays out [start, end) as the slice; the slice laid out already is kept.
  void layOut(qsizetype start, qsizetype end);
  // Shapes [start, end) into a new layout of the slice, whatever the
  // layout holds, and places it in the whole line.
  void shape(qsizetype start, qsizetype end);
  // A text position of the slice that an edit of [from, to), the preedit
  // or its place changing there, leaves where it stands in the whole line:
  // one before the edit when the line reads left to right (what stands
  // left of it is the text before it), one after it otherwise.
  [[nodiscard]] std::optional<qsizetype> positionKeptBy(qsizetype from, qsizetype to) const;
  // Keeps reference_ across a change of [from, to) into `inserted` units,
  // taking it from the slice while that is still laid out.
  void keepReference(qsizetype from, qsizetype to, qsizetype inserted);
  // Keeps measuredScroll_ across a change, taking it from the slice and
  // measured_ while they are still laid out.
  void keepMeasuredScroll();
  // Sets origin_ for the slice just laid out: from the whole line in a
  // text up to kMeasureLimit, else from the text's left end where the slice
  // reaches it, else from `reference` where the slice holds it.
  void placeSlice(std::optional<std::pair<qsizetype, qreal>> reference);
  // Makes the layout valid and covering the line from anchor_, laying out
  // again only what the cache's state demands.
  void ensureLayout();
  // Lays out around `position`, kMargin units on one side and growing on
  // the other (the later text when `growLater`) until `enough()` holds,
  // the text's end is reached there, or the slice reaches kLargestChunk.
  template <typename Enough>
  void grow(qsizetype position, bool growLater, Enough enough);
  // Lays out enough to the left of `position` to reach `pixels` there.
  void layOutLeftOf(qsizetype position, qreal pixels);
  // Makes the layout's x `left` the line's left edge.
  void anchorAt(qreal left);
  // Whether the line's rectangle, widened to `pixels`, lies within the
  // slice's own extents, or meets the text's ends where it leaves them.
  [[nodiscard]] bool covers(qreal pixels) const;
  // Whether the slice reaches the end of the text that is seen at its left
  // or right: which end that is depends on the direction.
  [[nodiscard]] bool reachesLeftEnd() const;
  [[nodiscard]] bool reachesRightEnd() const;
  // The width of `units` of the text, estimated from the slice's average.
  [[nodiscard]] qreal estimatedWidth(qsizetype units) const;
  // The width of the text left of the slice, in a text of `size` units.
  [[nodiscard]] qreal estimatedWidthLeftOfSlice(qsizetype size) const;
  // The layout's x at the line rectangle's left edge.
  [[nodiscard]] qreal leftEdgeX() const;
  // The x of a position, of the caret and of the slice's right end in the
  // slice's layout, origin_ added.
  [[nodiscard]] qreal layoutX(qsizetype position) const;
  [[nodiscard]] qreal caretX(qsizetype cursor) const;
  [[nodiscard]] qreal rightEndX() const;
  // The position in the layout's own text of text position `position`
  // (which must lie in the slice): the preedit shifts what follows it.
  [[nodiscard]] int layoutPosition(qsizetype position) const;
  // The caret's position in the layout, inside the preedit where there is one.
  [[nodiscard]] int layoutCursor(qsizetype cursor) const;
  // Whether the preedit falls inside the laid-out slice.
  [[nodiscard]] bool preeditInSlice() const;
  // How far the whole line's x lies right of the slice's, measured on
  // measured_ at a position of the slice; none without measured_.
  [[nodiscard]] std::optional<qreal> measuredShift() const;
  // The text position of a position in the layout's own text, clamped to
  // the slice; the inverse of layoutPosition().
  [[nodiscard]] qsizetype textPosition(int inLayout) const;
  [[nodiscard]] qsizetype clusterStart(qsizetype position) const;
  [[nodiscard]] qsizetype clusterEnd(qsizetype position) const;
  [[nodiscard]] bool whole() const { return sliceStart_ == 0 && sliceEnd_ == text_.size(); }
  [[nodiscard]] bool laterIsRight() const { return direction_ == Qt::LeftToRight; }
  // The scroll changed: whether the slice covers the line is asked again.
  void scrollChanged() { coverageChecked_ = false; }
  // The slice must be laid out again.
  void invalidate() { laidOut_ = false; }

  const GapBuffer& text_;
  QFont font_;
  qreal width_ = 0;
  Qt::LayoutDirection direction_ = Qt::LeftToRight;
  Qt::Alignment alignment_ = Qt::AlignLeft;

  // The scroll: the line's left edge is at the x of the caret position
  // anchor_ plus offset_. A line laid out whole keeps QLineEdit's own
  // measure instead, the left edge's x in the whole layout: right-to-left
  // text moves its start when text is added, so no position anchors it.
  qsizetype anchor_ = 0;
  qreal offset_ = 0;
  std::optional<qreal> wholeScroll_ = 0;  // QLineEdit's scroll starts at 0
  // The scroll as the distance from the text's left end, while the slice
  // that reached that end is laid out again after an edit.
  std::optional<qreal> leftEndScroll_;
  // The scroll as the x of the line's left edge in the whole line, measured
  // on measured_ before an edit, while the slice is laid out again after
  // it: QLineEdit keeps that x across an edit, whichever way the runs
  // that the edit touched read.
  std::optional<qreal> measuredScroll_;
  // The scroll from the text's left end before the whole text was
  // replaced, until the next scroll takes it up.
  std::optional<qreal> replacedScroll_;
  // The ink height of the slice's text, measured once per layout.
  std::optional<int> inkHeight_;

  std::unique_ptr<QTextLayout> layout_;
  // The fraction of a pixel at which the slice's x 0 stands in the whole
  // line, added to every x of the slice, so that the caret, the scroll and
  // the glyphs round where QLineEdit rounds them on the whole line: a digit
  // of DejaVu Sans at 9 points is 7.625 pixels wide. Up to kMeasureLimit it
  // is measured on measured_, the whole line, laid out once per change.
  // Past it, it is carried from slice to slice through a position that
  // both hold, and through an edit by reference_, a position whose x in
  // the whole line (modulo a pixel) the edit left as it was; where neither
  // is there (a jump, a new text) it stays as it was.
  qreal origin_ = 0;
  std::optional<std::pair<qsizetype, qreal>> reference_;
  std::unique_ptr<QTextLayout> measured_;
  qsizetype sliceStart_ = 0;
  qsizetype sliceEnd_ = 0;
  // The cache's two levels: the slice is laid out for the current text,
  // font, direction and preedit; and it has been found to cover the line
  // at the current width and scroll. A slice that grew to its limit
  // without covering the line is final while the scroll stays inside it.
  bool laidOut_ = false;
  bool coverageChecked_ = false;
  bool final_ = false;
  // How many slices have been laid out so far: what the tests measure the
  // cache's hits and misses by, through VisibleLineInspector.
  int layoutsMade_ = 0;
  friend class VisibleLineInspector;

  qsizetype preeditPosition_ = 0;
  QString preedit_;
  QList<QTextLayout::FormatRange> preeditFormats_;
  int preeditCursor_ = 0;
};

}  // namespace posfilter
