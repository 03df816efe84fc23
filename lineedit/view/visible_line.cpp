#include "visible_line.h"

#include <QChar>
#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace posfilter {

namespace {

// Units laid out beyond the visible part on the side that is not grown:
// enough for the shaping of what is seen to have its context, and for a
// mouse dragged a little past an edge to land on a character.
constexpr qsizetype kMargin = 64;
// The first slice tried when filling the line; each next one is four times
// as long, up to VisibleLine::kLargestChunk.
constexpr qsizetype kFirstChunk = 256;
// Combining marks in a row that are laid out as themselves. Shaping a
// cluster costs the square of its length (a letter with 4,096 marks takes
// 25 ms), while the marks beyond a few dozen stack far outside the line's
// rectangle; the rest are laid out as combining grapheme joiners, which are
// invisible, join the same cluster and cost what any character costs.
constexpr int kMarksShown = 32;
// QLineEdit's scroll rule comes to rest after two passes: a caret scrolled
// in at the left edge may next be aligned right, where it stays, or one
// aligned right may next be scrolled in at the left edge, where it stays;
// a scroll below 0 first becomes 0. The third pass only confirms it.
constexpr int kScrollPasses = 3;
// How far a slice's edge moves to keep a surrogate pair or a letter and
// its first marks together.
constexpr int kClusterWalk = 32;

// What QLineEdit shows in place of characters that a line cannot show:
// control characters and line or paragraph breaks appear as spaces. Unit
// for unit, so that positions in the layout are positions in the text.
QString displayText(QString text) {
  int marks = 0;
  for (QChar& unit : text) {
    const char16_t code = unit.unicode();
    if ((code < 0x20 && code != 0x09) || code == QChar::LineSeparator || code == QChar::ParagraphSeparator ||
        code == QChar::ObjectReplacementCharacter) {
      unit = QChar(u' ');
    }
    marks = unit.isMark() ? marks + 1 : 0;
    if (marks > kMarksShown) {
      unit = QChar(u'\u034f');
    }
  }
  return text;
}

}  // namespace

void VisibleLine::setFont(const QFont& font) {
  font_ = font;
  reference_.reset();
  measured_.reset();
  invalidate();
}

void VisibleLine::setWidth(qreal width) {
  if (width != width_) {
    width_ = width;
    scrollChanged();
  }
}

void VisibleLine::setDirection(Qt::LayoutDirection direction) {
  if (direction != direction_) {
    // QLineEdit keeps its scroll from the text's left end when the line
    // turns around, and its rule then picks the edge the caret goes to, as
    // for a replaced text: the scroll kept by an edit, or the one shown.
    if (!whole() || text_.size() > kWholeLayoutLimit) {
      if (wholeScroll_) {
        replacedScroll_ = *wholeScroll_;
      } else if (laidOut_) {
        replacedScroll_ = std::round(leftEdgeX() + estimatedWidthLeftOfSlice(text_.size()));
      }
    }
    direction_ = direction;
    reference_.reset();
    measured_.reset();
    invalidate();
  }
}

void VisibleLine::setAlignment(Qt::Alignment visual) { alignment_ = visual; }

void VisibleLine::textChanged(qsizetype position, qsizetype removed, qsizetype inserted) {
  // Where the slice reaches the text's left end, the scroll is the distance
  // from that end, as QLineEdit measures it: text typed there (at the end
  // of a right-to-left text) pushes what was seen to the right. The slice
  // still holds the text as it was.
  const qsizetype oldSize = text_.size() - inserted + removed;
  keepReference(position, position + removed, inserted);
  keepMeasuredScroll();
  measured_.reset();
  const bool reachedLeftEnd = laterIsRight() ? sliceStart_ == 0 : sliceEnd_ == oldSize;
  const bool wasWhole = sliceStart_ == 0 && sliceEnd_ == oldSize;
  if (laidOut_) {
    // QLineEdit keeps its scroll from the text's left end across a change:
    // exact where the slice reached that end, else estimated from the
    // average width of what the slice holds. A text laid out whole again
    // takes it up, and so does the first scroll after the whole text was
    // replaced.
    const qreal fromLeftEnd = std::round(leftEdgeX() + estimatedWidthLeftOfSlice(oldSize));
    if (!wasWhole) {
      if (reachedLeftEnd) {
        leftEndScroll_ = leftEdgeX();
      }
      wholeScroll_ = fromLeftEnd;
    }
    if (position == 0 && removed == oldSize) {
      replacedScroll_ = fromLeftEnd;
    }
  }
  // Text put in at the anchor of a line that reads left to right comes
  // after the line's left edge, which stays where it was, as QLineEdit's
  // scroll does; right to left, the left edge is nearer the text's end and
  // the anchor moves on with what it held.
  const bool keepsAnchor = position == anchor_ && removed == 0 && laterIsRight();
  if (position + removed <= anchor_ && !keepsAnchor) {
    anchor_ += inserted - removed;
  } else if (position < anchor_) {
    anchor_ = position;  // the anchor's own text went away
  }
  anchor_ = std::clamp<qsizetype>(anchor_, 0, text_.size());
  invalidate();
}

void VisibleLine::setPreedit(qsizetype position, const QString& text, const QList<QTextLayout::FormatRange>& formats,
                             int cursor) {
  // The scroll stays measured from the text's left end, as for an edit:
  // a preedit at the end of right-to-left text pushes what was seen right.
  if (laidOut_ && !whole() && reachesLeftEnd()) {
    leftEndScroll_ = leftEdgeX();
  }
  // What stands from the old preedit's place or the new one's on changes
  // (the preedit takes room there); what stands before both keeps its x,
  // and so does what stands after both in right-to-left text.
  qsizetype first = text_.size();
  qsizetype last = 0;
  for (const auto& [at, shown] : {std::pair(preeditPosition_, preedit_), std::pair(position, text)}) {
    if (!shown.isEmpty()) {
      first = std::min(first, at);
      last = std::max(last, at + 1);
    }
  }
  if (first > last) {
    first = last = laterIsRight() ? text_.size() : 0;  // no preedit before or after: nothing moves
  }
  keepReference(first, last, last - first);
  keepMeasuredScroll();
  measured_.reset();
  preeditPosition_ = position;
  preedit_ = text;
  preeditFormats_ = formats;
  preeditCursor_ = cursor;
  invalidate();
}

qsizetype VisibleLine::clusterStart(qsizetype position) const {
  // Never start a slice inside a surrogate pair or before a combining mark
  // that belongs to the character in front of it.
  for (int steps = 0; position > 0 && steps < kClusterWalk; ++steps) {
    const QChar unit(text_.at(position));
    if (!unit.isLowSurrogate() && !unit.isMark()) {
      break;
    }
    --position;
  }
  return position;
}

qsizetype VisibleLine::clusterEnd(qsizetype position) const {
  for (int steps = 0; position < text_.size() && steps < kClusterWalk; ++steps) {
    const QChar unit(text_.at(position));
    if (!unit.isLowSurrogate() && !unit.isMark()) {
      break;
    }
    ++position;
  }
  return position;
}

std::unique_ptr<QTextLayout> VisibleLine::makeLayout(qsizetype start, qsizetype end) const {
  auto layout = std::make_unique<QTextLayout>(displayText(text_.mid(start, end - start)), font_);
  QTextOption option = layout->textOption();
  option.setTextDirection(direction_);
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  if (!preedit_.isEmpty() && preeditPosition_ >= start && preeditPosition_ <= end) {
    const int at = static_cast<int>(preeditPosition_ - start);
    layout->setPreeditArea(at, preedit_);
    QList<QTextLayout::FormatRange> formats = preeditFormats_;
    for (QTextLayout::FormatRange& range : formats) {
      range.start += at;
    }
    layout->setFormats(formats);
  }
  // One line, as wide as its text: its x runs from 0 at its left end to
  // its natural width at its right end, whichever way the text reads.
  layout->beginLayout();
  layout->createLine();
  layout->endLayout();
  return layout;
}

void VisibleLine::layOut(qsizetype start, qsizetype end) {
  // The scroll's rule may ask again for the slice it has, unchanged since
  // (the caret sent to the right edge twice, say): it keeps its layout, as
  // shaping is what costs, above all a colour glyph's.
  if (!laidOut_ || start != sliceStart_ || end != sliceEnd_) {
    shape(start, end);
  }
  if (leftEndScroll_ && reachesLeftEnd()) {
    offset_ = *leftEndScroll_ - layoutX(anchor_);
  }
  if (const std::optional<qreal> shift = measuredShift(); shift && measuredScroll_) {
    offset_ = *measuredScroll_ - *shift - layoutX(anchor_);
  }
  laidOut_ = true;
  coverageChecked_ = false;
  final_ = false;
}

void VisibleLine::shape(qsizetype start, qsizetype end) {
  // Where the text has not changed since the last slice, a position that
  // both slices hold carries the slice's place in the whole line over.
  std::optional<std::pair<qsizetype, qreal>> reference = std::exchange(reference_, std::nullopt);
  if (!reference && laidOut_) {
    const qsizetype from = std::max(start, sliceStart_);
    const qsizetype to = std::min(end, sliceEnd_);
    if (from <= to) {
      const qsizetype kept = std::clamp(anchor_, from, to);
      reference.emplace(kept, layoutX(kept));
    }
  }
  layout_ = makeLayout(start, end);
  inkHeight_.reset();
  sliceStart_ = start;
  sliceEnd_ = end;
  placeSlice(reference);
  ++layoutsMade_;
}

void VisibleLine::placeSlice(std::optional<std::pair<qsizetype, qreal>> reference) {
  const auto fraction = [](qreal x) { return x - std::floor(x); };
  const qsizetype size = text_.size();
  if (whole()) {
    origin_ = 0;
    return;
  }
  if (size <= kMeasureLimit) {
    // The whole line laid out once per text, preedit and font: exact in
    // mixed text too, where a run that reads the other way across the
    // slice's edge moves what the slice holds by text beyond either end.
    if (!measured_) {
      measured_ = makeLayout(0, size);
    }
    origin_ = 0;
    origin_ = fraction(*measuredShift());
    return;
  }
  if (reachesLeftEnd()) {
    origin_ = 0;  // the whole line's x 0 is the slice's
  } else if (reference && reference->first >= sliceStart_ && reference->first <= sliceEnd_) {
    origin_ = 0;
    origin_ = fraction(reference->second - layoutX(reference->first));
  }
  // Else the slice jumped, or an edit moved what stands left of it: the
  // fraction stays as it was rather than measure a text of any length.
}

std::optional<qreal> VisibleLine::measuredShift() const {
  if (!measured_ || !layout_) {
    return std::nullopt;
  }
  const qsizetype position = anchor_ >= sliceStart_ && anchor_ <= sliceEnd_ ? anchor_ : (sliceStart_ + sliceEnd_) / 2;
  int inWhole = static_cast<int>(position);
  if (!preedit_.isEmpty() && preeditPosition_ < position) {
    inWhole += static_cast<int>(preedit_.size());
  }
  return measured_->lineAt(0).cursorToX(inWhole) - layoutX(position);
}

void VisibleLine::keepMeasuredScroll() {
  // A change in several steps (a selection typed over) keeps what the
  // first step measured: the slice is laid out again only after the last.
  if (!laidOut_) {
    return;
  }
  measuredScroll_.reset();
  if (!whole()) {
    if (const std::optional<qreal> shift = measuredShift()) {
      measuredScroll_ = leftEdgeX() + *shift;
    }
  }
}

std::optional<qsizetype> VisibleLine::positionKeptBy(qsizetype from, qsizetype to) const {
  qsizetype first = sliceStart_;
  qsizetype last = sliceEnd_;
  // Strictly before or after: a character's advance depends on its
  // neighbours (kerning, joining), and the one next to the edit changes.
  if (laterIsRight()) {
    last = std::min(last, from - 1);
    if (preeditInSlice()) {
      last = std::min(last, preeditPosition_ - 1);
    }
  } else {
    first = std::max(first, to + 1);
    if (preeditInSlice()) {
      first = std::max(first, preeditPosition_ + 1);
    }
  }
  if (first > last) {
    return std::nullopt;
  }
  return std::clamp(anchor_, first, last);
}

void VisibleLine::keepReference(qsizetype from, qsizetype to, qsizetype inserted) {
  if (laidOut_) {
    reference_.reset();
    if (const std::optional<qsizetype> kept = positionKeptBy(from, to)) {
      reference_.emplace(*kept, layoutX(*kept));
    }
  }
  if (!reference_) {
    return;
  }
  qsizetype& position = reference_->first;
  if (laterIsRight() ? position < from : position > to) {
    if (!laterIsRight()) {
      position += inserted - (to - from);
    }
  } else {
    reference_.reset();
  }
}

bool VisibleLine::preeditInSlice() const {
  return !preedit_.isEmpty() && preeditPosition_ >= sliceStart_ && preeditPosition_ <= sliceEnd_;
}

int VisibleLine::layoutPosition(qsizetype position) const {
  int inLayout = static_cast<int>(std::clamp(position, sliceStart_, sliceEnd_) - sliceStart_);
  if (preeditInSlice() && position > preeditPosition_) {
    inLayout += static_cast<int>(preedit_.size());
  }
  return inLayout;
}

qsizetype VisibleLine::textPosition(int inLayout) const {
  qsizetype position = sliceStart_ + inLayout;
  if (preeditInSlice() && position > preeditPosition_) {
    position = std::max(preeditPosition_, position - preedit_.size());  // inside the preedit: at its place
  }
  return std::clamp(position, sliceStart_, sliceEnd_);
}

int VisibleLine::layoutCursor(qsizetype cursor) const {
  const bool preeditHere = !preedit_.isEmpty() && cursor == preeditPosition_;
  return layoutPosition(cursor) + (preeditHere ? std::max(preeditCursor_, 0) : 0);
}

qreal VisibleLine::layoutX(qsizetype position) const {
  return layout_->lineAt(0).cursorToX(layoutPosition(position)) + origin_;
}

qreal VisibleLine::caretX(qsizetype cursor) const {
  return layout_->lineAt(0).cursorToX(layoutCursor(cursor)) + origin_;
}

qreal VisibleLine::rightEndX() const { return layout_->lineAt(0).naturalTextWidth() + origin_; }

qreal VisibleLine::leftEdgeX() const {
  if (whole() && wholeScroll_) {
    return *wholeScroll_;
  }
  // A whole pixel, as QLineEdit's scroll is: where a new slice puts the
  // anchor at a fraction, the text keeps standing on whole pixels against
  // the caret.
  return std::round(layoutX(anchor_) + offset_);
}

qreal VisibleLine::estimatedWidth(qsizetype units) const {
  const qsizetype laidOut = std::max<qsizetype>(1, sliceEnd_ - sliceStart_);
  return layout_->lineAt(0).naturalTextWidth() * static_cast<qreal>(units) / static_cast<qreal>(laidOut);
}

qreal VisibleLine::estimatedWidthLeftOfSlice(qsizetype size) const {
  return estimatedWidth(laterIsRight() ? sliceStart_ : size - sliceEnd_);
}

bool VisibleLine::reachesLeftEnd() const { return laterIsRight() ? sliceStart_ == 0 : sliceEnd_ == text_.size(); }

bool VisibleLine::reachesRightEnd() const { return laterIsRight() ? sliceEnd_ == text_.size() : sliceStart_ == 0; }

bool VisibleLine::covers(qreal pixels) const {
  // Measured on the slice's own extents, 0 to its natural width: in
  // right-to-left and mixed text, and over zero-width characters, x does
  // not grow with the position.
  const qreal left = leftEdgeX();
  const bool left_covered = left >= origin_ || reachesLeftEnd();
  const bool right_covered = left + pixels <= rightEndX() || reachesRightEnd();
  return left_covered && right_covered;
}

template <typename Enough>
void VisibleLine::grow(qsizetype position, bool growLater, Enough enough) {
  const qsizetype size = text_.size();
  for (qsizetype chunk = kFirstChunk;; chunk *= 4) {
    const qsizetype start = clusterStart(std::max<qsizetype>(0, position - (growLater ? kMargin : chunk)));
    const qsizetype end = clusterEnd(std::min(size, position + (growLater ? chunk : kMargin)));
    layOut(start, end);
    const bool reachedEnd = growLater ? end == size : start == 0;
    if (reachedEnd || enough()) {
      return;
    }
    if (chunk >= kLargestChunk) {
      final_ = true;  // grown as far as it may: no scroll inside it lays it out again
      return;
    }
  }
}

void VisibleLine::ensureLayout() {
  if (laidOut_ && coverageChecked_) {
    return;
  }
  const qsizetype size = text_.size();
  const bool anchorInSlice = anchor_ >= sliceStart_ && anchor_ <= sliceEnd_;
  if (!laidOut_ || !anchorInSlice || !(whole() || final_ || covers(width_))) {
    if (size <= kWholeLayoutLimit) {
      layOut(0, size);
    } else {
      // The line runs from the anchor to the right: over the later text
      // when it reads left to right, over the earlier text otherwise. Twice
      // the line's width is laid out, so that scrolling a little does not
      // lay it out again.
      grow(anchor_, laterIsRight(), [this] { return covers(2 * width_); });
    }
    leftEndScroll_.reset();
    measuredScroll_.reset();
  }
  coverageChecked_ = true;
}

void VisibleLine::layOutLeftOf(qsizetype position, qreal pixels) {
  // The text at the caret's left is the earlier text when it reads left to
  // right. The slice's left end is its x 0, whichever way it reads.
  grow(position, !laterIsRight(), [this, position, pixels] { return layoutX(position) >= pixels; });
}

void VisibleLine::anchorAt(qreal left) {
  wholeScroll_.reset();
  anchor_ = textPosition(layout_->lineAt(0).xToCursor(left - origin_, QTextLine::CursorOnCharacter));
  offset_ = left - layoutX(anchor_);
  scrollChanged();
}

void VisibleLine::scrollToCursor(qsizetype cursor) {
  cursor = std::clamp<qsizetype>(cursor, 0, text_.size());
  ensureLayout();
  const qreal width = width_;
  if (whole()) {
    // QLineEdit's own rule, on the whole line, in whole pixels.
    const QTextLine line = layout_->lineAt(0);
    const qreal widthUsed = std::round(line.naturalTextWidth()) + 1;
    const qreal cix = std::round(line.cursorToX(layoutCursor(cursor)));
    const auto rule = [&](qreal hscroll) {
      if (widthUsed <= width) {
        if ((alignment_ & Qt::AlignRight) != 0) {
          return widthUsed - width + 1;
        }
        if ((alignment_ & Qt::AlignHCenter) != 0) {
          return std::trunc((widthUsed - width) / 2);  // QLineEdit's int division
        }
        return qreal{0};
      }
      if (cix - hscroll >= width) {
        return cix - width + 1;
      }
      if (cix - hscroll < 0 && hscroll < widthUsed) {
        return cix;
      }
      if (widthUsed - hscroll < width) {
        return widthUsed - width + 1;
      }
      return std::max<qreal>(0, hscroll);
    };
    // QLineEdit applies the rule at every paint, and one pass does not
    // always give a scroll that the next keeps: a caret that scrolls in at
    // the left edge of a text whose end then leaves a gap is aligned right
    // at the next paint, which any repaint (a blink of the caret) brings.
    // What the field shows from then on is where the rule comes to rest,
    // two passes at most (see kScrollPasses).
    qreal hscroll = std::round(leftEdgeX());
    for (int pass = 0; pass < kScrollPasses; ++pass) {
      const qreal next = rule(hscroll);
      if (next == hscroll) {
        break;
      }
      hscroll = next;
    }
    // A scroll kept from a text that read the other way, or from a longer
    // one, can lie past this text's end, and the rule above then leaves the
    // caret outside the field: it comes back to the nearer edge. A line
    // that margins have left no room has no place inside for the caret:
    // the rule's scroll stands, as QLineEdit's does.
    if (widthUsed > width && width > 0) {
      if (cix - hscroll < 0) {
        hscroll = cix;
      } else if (cix - hscroll >= width) {
        hscroll = cix - width + 1;
      }
    }
    if (!wholeScroll_ || *wholeScroll_ != hscroll) {
      wholeScroll_ = hscroll;
      scrollChanged();
    }
    anchor_ = 0;
    offset_ = hscroll - layoutX(0);
    return;
  }

  // A long line: the same rule, measured only from the caret to the edges,
  // in the layout's x, which runs left to right whichever way the text
  // reads. A caret outside the slice left it by one of the line's edges.
  const bool before = cursor < sliceStart_;
  bool farRight = false;
  if (before || cursor > sliceEnd_) {
    if (before == laterIsRight()) {
      // Far to the left: the caret becomes the left edge.
      anchor_ = cursor;
      offset_ = 0;
      wholeScroll_.reset();
      scrollChanged();
      ensureLayout();
    } else {
      // Far to the right: it becomes the right edge. The slice laid out
      // for it need not hold the old left edge, whose x it cannot give;
      // a slice narrower than the line (zero-width characters) tells
      // nothing, and the rule below keeps such a text at its start.
      layOutLeftOf(cursor, width);
      farRight = layoutX(cursor) >= width;
    }
  }
  qreal left = leftEdgeX();
  qreal cix = std::round(caretX(cursor));
  if (farRight || cix - left >= width) {
    // The caret left by the right edge: it becomes the right edge.
    layOutLeftOf(cursor, width);
    cix = std::round(caretX(cursor));
    left = cix - width + 1;
  } else if (cix - left < 0) {
    left = cix;
  }
  if (replacedScroll_) {
    // The whole text was replaced: QLineEdit's rule, on the scroll it kept
    // from the old text and the estimated width of the new one, picks the
    // edge the caret stands at.
    const qreal fromLeftEnd = *replacedScroll_;
    replacedScroll_.reset();
    const qreal leftOfSlice = std::round(estimatedWidthLeftOfSlice(text_.size()));
    const qreal cixWhole = cix + leftOfSlice;
    const qreal widthUsedWhole = std::round(estimatedWidth(text_.size())) + 1;
    if (cixWhole - fromLeftEnd >= width) {
      if (cix - left < width - 1) {
        layOutLeftOf(cursor, width);  // the caret at the right edge, as above
        cix = std::round(caretX(cursor));
        left = cix - width + 1;
      }
    } else if (cixWhole - fromLeftEnd < 0 && fromLeftEnd < widthUsedWhole) {
      left = cix;
    } else if (widthUsedWhole - fromLeftEnd < width && reachesRightEnd()) {
      left = std::round(rightEndX()) + 1 - width + 1;
    } else if (const qreal kept = std::max<qreal>(0, fromLeftEnd) - leftOfSlice;
               cix - kept >= 0 && cix - kept < width) {
      // The rule keeps the scroll: the line's left edge stays where it was
      // from the text's left end (the text put back by an undo after the
      // whole line was cleared), as long as the estimate keeps the caret
      // in view.
      left = kept;
    }
  }
  if (reachesRightEnd()) {
    // No gap after the end of a text that does not fit. A slice narrower
    // than the line (of zero-width characters, say) does not tell whether
    // the text fits, and QLineEdit leaves such a text at its start.
    const qreal widthUsed = std::round(rightEndX()) + 1;
    if (widthUsed > width && widthUsed - left < width) {
      left = widthUsed - width + 1;
    }
  }
  anchorAt(left);
  ensureLayout();
}

void VisibleLine::draw(QPainter* painter, QPointF lineTopLeft, int fontAscent, const Selection& selection,
                       const QRectF& clip, qsizetype cursor, std::optional<int> cursorWidth) {
  ensureLayout();
  const QPointF origin =
      lineTopLeft - QPointF(leftEdgeX() - origin_, std::round(layout_->lineAt(0).ascent()) - fontAscent);
  QList<QTextLayout::FormatRange> selections;
  const qsizetype start = std::clamp(selection.start, sliceStart_, sliceEnd_);
  const qsizetype end = std::clamp(selection.end, sliceStart_, sliceEnd_);
  if (start < end) {
    QTextLayout::FormatRange range;
    range.start = layoutPosition(start);
    range.length = layoutPosition(end) - range.start;
    range.format = selection.format;
    selections.append(range);
  }
  layout_->draw(painter, origin, selections, clip);
  if (cursorWidth) {
    layout_->drawCursor(painter, origin, layoutCursor(cursor), *cursorWidth);
  }
}

qreal VisibleLine::cursorX(qsizetype cursor) {
  ensureLayout();
  // Rounded before the scroll is taken off, as QLineEdit rounds it: the
  // scroll is a whole pixel, and so the caret stands on the pixel that
  // QLineEdit's does even where its x falls on a half.
  return std::round(caretX(cursor)) - leftEdgeX();
}

qreal VisibleLine::height() {
  ensureLayout();
  return layout_->lineAt(0).height();
}

int VisibleLine::ascent() {
  ensureLayout();
  return static_cast<int>(std::round(layout_->lineAt(0).ascent()));
}

int VisibleLine::inkHeight() {
  ensureLayout();
  if (!inkHeight_) {
    // The text as it is, not as it is shown: QLineEdit measures its own.
    QString measured = text_.mid(sliceStart_, sliceEnd_ - sliceStart_);
    if (preeditInSlice()) {
      measured += preedit_;
    }
    inkHeight_ = measured.isEmpty() ? 0 : QFontMetrics(font_).boundingRect(measured).height();
  }
  return *inkHeight_;
}

qsizetype VisibleLine::positionAt(qreal x, QTextLine::CursorPosition mode) {
  ensureLayout();
  if (const std::optional<qreal> shift = measuredShift()) {
    // On the whole line where it is measured: Qt's hit test in mixed
    // text depends on the script that a run of digits and spaces takes
    // from the nearest letter, which may lie outside the slice.
    int inWhole = measured_->lineAt(0).xToCursor(leftEdgeX() + x + *shift, mode);
    if (!preedit_.isEmpty() && inWhole > preeditPosition_) {
      inWhole = static_cast<int>(std::max<qsizetype>(preeditPosition_, inWhole - preedit_.size()));
    }
    return inWhole;
  }
  return textPosition(layout_->lineAt(0).xToCursor(leftEdgeX() + x - origin_, mode));
}

std::optional<std::pair<qreal, qreal>> VisibleLine::characterExtent(qsizetype position) {
  ensureLayout();
  if (position < sliceStart_ || position >= sliceEnd_) {
    return std::nullopt;
  }
  const qsizetype next = QChar(text_.at(position)).isHighSurrogate() ? position + 2 : position + 1;
  const qreal origin = leftEdgeX();
  const qreal from = layoutX(position) - origin;
  const qreal to = layoutX(std::min(next, sliceEnd_)) - origin;
  return std::make_pair(std::min(from, to), std::abs(to - from));
}

}  // namespace posfilter
