#include "visible_line.h"

#include <QChar>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace posfilter {

namespace {

// Units laid out beyond the visible part on each side: enough for the
// shaping of what is seen to have its context, and for a mouse dragged a
// little past an edge to land on a character.
constexpr qsizetype kMargin = 64;
// The first and the largest slice tried when filling the line; a text of
// zero-width characters stops at the largest.
constexpr qsizetype kFirstChunk = 256;
constexpr qsizetype kLargestChunk = qsizetype{1} << 16;

// What QLineEdit shows in place of characters that a line cannot show:
// control characters and line or paragraph breaks appear as spaces.
QString DisplayText(QString text) {
  for (QChar& unit : text) {
    const char16_t code = unit.unicode();
    if ((code < 0x20 && code != 0x09) || code == QChar::LineSeparator || code == QChar::ParagraphSeparator ||
        code == QChar::ObjectReplacementCharacter) {
      unit = QChar(u' ');
    }
  }
  return text;
}

}  // namespace

void VisibleLine::setFont(const QFont& font) {
  font_ = font;
  valid_ = false;
}

void VisibleLine::setWidth(qreal width) { width_ = width; }

void VisibleLine::setDirection(Qt::LayoutDirection direction) {
  if (direction != direction_) {
    direction_ = direction;
    valid_ = false;
  }
}

void VisibleLine::textChanged(qsizetype position, qsizetype removed, qsizetype inserted) {
  if (position + removed <= anchor_) {
    anchor_ += inserted - removed;
  } else if (position < anchor_) {
    anchor_ = position;  // the first visible character itself went away
  }
  anchor_ = std::clamp<qsizetype>(anchor_, 0, text_.size());
  valid_ = false;
}

void VisibleLine::setPreedit(qsizetype position, const QString& text, const QList<QTextLayout::FormatRange>& formats,
                             int cursor) {
  preeditPosition_ = position;
  preedit_ = text;
  preeditFormats_ = formats;
  preeditCursor_ = cursor;
  valid_ = false;
}

qsizetype VisibleLine::ClusterStart(qsizetype position) const {
  // Never start a slice inside a surrogate pair or before a combining mark
  // that belongs to the character in front of it.
  for (int steps = 0; position > 0 && steps < 32; ++steps) {
    const QChar unit(text_.at(position));
    if (!unit.isLowSurrogate() && !unit.isMark()) {
      break;
    }
    --position;
  }
  return position;
}

qsizetype VisibleLine::ClusterEnd(qsizetype position) const {
  for (int steps = 0; position < text_.size() && steps < 32; ++steps) {
    const QChar unit(text_.at(position));
    if (!unit.isLowSurrogate() && !unit.isMark()) {
      break;
    }
    ++position;
  }
  return position;
}

void VisibleLine::LayOut(qsizetype start, qsizetype end) {
  layout_ = std::make_unique<QTextLayout>(DisplayText(text_.mid(start, end - start)), font_);
  QTextOption option = layout_->textOption();
  option.setTextDirection(start == 0 && end == text_.size() ? direction_ : Qt::LeftToRight);
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout_->setTextOption(option);
  layout_->setCacheEnabled(true);
  sliceStart_ = start;
  sliceEnd_ = end;
  if (PreeditInSlice()) {
    const int at = static_cast<int>(preeditPosition_ - start);
    layout_->setPreeditArea(at, preedit_);
    QList<QTextLayout::FormatRange> formats = preeditFormats_;
    for (QTextLayout::FormatRange& range : formats) {
      range.start += at;
    }
    layout_->setFormats(formats);
  }
  layout_->beginLayout();
  layout_->createLine();  // one line, as wide as its text
  layout_->endLayout();
  valid_ = true;
}

bool VisibleLine::PreeditInSlice() const {
  return !preedit_.isEmpty() && preeditPosition_ >= sliceStart_ && preeditPosition_ <= sliceEnd_;
}

int VisibleLine::layoutPosition(qsizetype position) const {
  int inLayout = static_cast<int>(std::clamp(position, sliceStart_, sliceEnd_) - sliceStart_);
  if (PreeditInSlice() && position > preeditPosition_) {
    inLayout += static_cast<int>(preedit_.size());
  }
  return inLayout;
}

qsizetype VisibleLine::TextPosition(int inLayout) const {
  qsizetype position = sliceStart_ + inLayout;
  if (PreeditInSlice() && position > preeditPosition_) {
    position = std::max(preeditPosition_, position - preedit_.size());  // inside the preedit: at its place
  }
  return std::clamp(position, sliceStart_, sliceEnd_);
}

int VisibleLine::layoutCursor(qsizetype cursor) const {
  const bool preeditHere = !preedit_.isEmpty() && cursor == preeditPosition_;
  return layoutPosition(cursor) + (preeditHere ? std::max(preeditCursor_, 0) : 0);
}

qreal VisibleLine::LayoutX(qsizetype position) const { return layout_->lineAt(0).cursorToX(layoutPosition(position)); }

void VisibleLine::EnsureLayout() {
  const qsizetype size = text_.size();
  if (valid_ && anchor_ >= sliceStart_ && anchor_ <= sliceEnd_) {
    if (Whole()) {
      return;
    }
    const qreal left = LayoutX(anchor_) + offset_;
    const bool coversLeft = sliceStart_ == 0 || left - LayoutX(sliceStart_) >= 0;
    const bool coversRight = sliceEnd_ == size || LayoutX(sliceEnd_) - left >= width_;
    if (coversLeft && coversRight) {
      return;
    }
  }
  if (size <= kWholeLayoutLimit) {
    LayOut(0, size);
    return;
  }
  const qsizetype start = ClusterStart(std::max<qsizetype>(0, anchor_ - kMargin));
  for (qsizetype chunk = kFirstChunk;; chunk *= 4) {
    const qsizetype end = ClusterEnd(std::min(size, anchor_ + chunk));
    LayOut(start, end);
    if (end == size || chunk >= kLargestChunk || LayoutX(end) - (LayoutX(anchor_) + offset_) >= 2 * width_) {
      return;
    }
  }
}

void VisibleLine::LayOutBackFrom(qsizetype position, qreal pixels) {
  const qsizetype end = ClusterEnd(std::min(text_.size(), position + kMargin));
  for (qsizetype back = kFirstChunk;; back *= 4) {
    const qsizetype start = ClusterStart(std::max<qsizetype>(0, position - back));
    LayOut(start, end);
    if (start == 0 || back >= kLargestChunk || LayoutX(position) - LayoutX(start) >= pixels) {
      return;
    }
  }
}

void VisibleLine::AnchorAt(qreal left) {
  wholeScroll_.reset();
  anchor_ = TextPosition(layout_->lineAt(0).xToCursor(left, QTextLine::CursorOnCharacter));
  offset_ = left - LayoutX(anchor_);
}

void VisibleLine::scrollToCursor(qsizetype cursor) {
  cursor = std::clamp<qsizetype>(cursor, 0, text_.size());
  EnsureLayout();
  const qreal width = width_;
  if (Whole()) {
    // QLineEdit's own rule, on the whole line, in whole pixels.
    const QTextLine line = layout_->lineAt(0);
    qreal hscroll = std::round(left());
    const qreal widthUsed = std::round(line.naturalTextWidth()) + 1;
    const qreal cix = std::round(line.cursorToX(layoutCursor(cursor)));
    if (widthUsed <= width) {
      hscroll = direction_ == Qt::RightToLeft ? widthUsed - width + 1 : 0;  // aligned to the text's start
    } else if (cix - hscroll >= width) {
      hscroll = cix - width + 1;
    } else if (cix - hscroll < 0 && hscroll < widthUsed) {
      hscroll = cix;
    } else if (widthUsed - hscroll < width) {
      hscroll = widthUsed - width + 1;
    } else {
      hscroll = std::max<qreal>(0, hscroll);
    }
    wholeScroll_ = hscroll;
    anchor_ = 0;
    offset_ = hscroll - LayoutX(0);
    return;
  }

  // A long line: the same rule, measured only from the caret to the edges.
  if (cursor < sliceStart_) {
    anchor_ = cursor;  // far to the left: the caret becomes the left edge
    offset_ = 0;
    wholeScroll_.reset();
    EnsureLayout();
    return;
  }
  qreal left = LayoutX(anchor_) + offset_;
  if (cursor > sliceEnd_ || std::round(layout_->lineAt(0).cursorToX(layoutCursor(cursor))) - left >= width) {
    // The caret left by the right edge: it becomes the right edge.
    LayOutBackFrom(cursor, width);
    left = std::round(layout_->lineAt(0).cursorToX(layoutCursor(cursor))) - width + 1;
  } else {
    const qreal cix = std::round(layout_->lineAt(0).cursorToX(layoutCursor(cursor)));
    if (cix - left < 0) {
      left = cix;
    }
  }
  if (sliceEnd_ == text_.size()) {
    const qreal widthUsed = std::round(LayoutX(sliceEnd_)) + 1;
    if (widthUsed - left < width) {
      left = widthUsed - width + 1;  // no gap after the end of a text that does not fit
    }
  }
  AnchorAt(left);
  EnsureLayout();
}

const QTextLayout& VisibleLine::layout() {
  EnsureLayout();
  return *layout_;
}

qreal VisibleLine::left() {
  EnsureLayout();
  if (Whole() && wholeScroll_) {
    return *wholeScroll_;
  }
  return LayoutX(anchor_) + offset_;
}

qreal VisibleLine::ascent() {
  EnsureLayout();
  return std::round(layout_->lineAt(0).ascent());
}

std::optional<qreal> VisibleLine::xOf(qsizetype position) {
  EnsureLayout();
  if (position < sliceStart_ || position > sliceEnd_) {
    return std::nullopt;
  }
  return LayoutX(position) - left();
}

qsizetype VisibleLine::positionAt(qreal x, QTextLine::CursorPosition mode) {
  EnsureLayout();
  return TextPosition(layout_->lineAt(0).xToCursor(left() + x, mode));
}

std::optional<std::pair<qreal, qreal>> VisibleLine::characterExtent(qsizetype position) {
  EnsureLayout();
  if (position < sliceStart_ || position >= sliceEnd_) {
    return std::nullopt;
  }
  const qsizetype next = QChar(text_.at(position)).isHighSurrogate() ? position + 2 : position + 1;
  const qreal origin = left();
  const qreal from = LayoutX(position) - origin;
  const qreal to = LayoutX(std::min(next, sliceEnd_)) - origin;
  return std::make_pair(std::min(from, to), std::abs(to - from));
}

}  // namespace posfilter
