#include "text_units.h"

#include <QStringView>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>

#include "line_edit_model.h"

namespace posfilter {

namespace {

// Segments walked over at most while looking for the edge of a unit. A run
// of punctuation or spaces longer than this (QLineEdit walks the whole
// text) is cut here, so that no question costs more than a bounded walk.
constexpr int kMostSegments = 4096;

// The boundaries of characters or words around a position, walked as a
// QTextBoundaryFinder walks them: -1 past either end.
class Boundaries {
 public:
  Boundaries(const LineEditModel& model, bool words) : model_(model), words_(words) {}

  [[nodiscard]] qsizetype Size() const { return model_.size(); }
  [[nodiscard]] qsizetype Next(qsizetype position) const {
    return position < 0 || position >= Size() ? -1 : Segment(position).end;
  }
  [[nodiscard]] qsizetype Previous(qsizetype position) const {
    return position <= 0 || position > Size() ? -1 : Segment(position - 1).start;
  }
  // Whether a boundary at `position` starts or ends an item: every
  // character boundary does; a word boundary does with a word on either
  // side of it, not between two runs of spaces or punctuation.
  [[nodiscard]] bool StartsOrEndsItem(qsizetype position) const {
    if (position < 0 || position > Size() || !IsBoundary(position)) {
      return false;
    }
    if (!words_) {
      return true;
    }
    return (position > 0 && IsWord(Segment(position - 1))) || (position < Size() && IsWord(Segment(position)));
  }

 private:
  [[nodiscard]] LineEditModel::Range Segment(qsizetype position) const {
    return words_ ? model_.wordAt(position) : model_.graphemeAt(position);
  }
  [[nodiscard]] bool IsBoundary(qsizetype position) const {
    return position == 0 || position == Size() || Segment(position).start == position;
  }
  // A word segment is a word, rather than spaces or punctuation, when the
  // boundary finder starts an item at its start; its first units decide.
  [[nodiscard]] bool IsWord(LineEditModel::Range segment) const {
    constexpr qsizetype kHead = 32;
    const QString head = model_.text().mid(segment.start, std::min(segment.end - segment.start, kHead));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, head);
    return finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem);
  }

  const LineEditModel& model_;
  bool words_;
};

// Walks back from `position` to the nearest boundary that starts or ends
// an item, stopping at the text's start, as QAccessibleTextInterface does.
qsizetype ItemBoundaryAtOrBefore(const Boundaries& boundaries, qsizetype position) {
  for (int steps = 0; !boundaries.StartsOrEndsItem(position) && steps < kMostSegments; ++steps) {
    position = boundaries.Previous(position);
    if (position <= 0) {
      return std::max<qsizetype>(position, 0);
    }
  }
  return position;
}

qsizetype ItemBoundaryAfter(const Boundaries& boundaries, qsizetype position) {
  for (int steps = 0; steps < kMostSegments; ++steps) {
    position = boundaries.Next(position);
    if (position < 0 || position >= boundaries.Size() || boundaries.StartsOrEndsItem(position)) {
      break;
    }
  }
  return position < 0 ? boundaries.Size() : position;
}

qsizetype ItemBoundaryBefore(const Boundaries& boundaries, qsizetype position) {
  for (int steps = 0; steps < kMostSegments; ++steps) {
    position = boundaries.Previous(position);
    if (position <= 0 || boundaries.StartsOrEndsItem(position)) {
      break;
    }
  }
  return std::max<qsizetype>(position, 0);
}

// Lines end after a line feed, which a pasted text may hold: `which` is -1
// for the line before the offset's, 0 for its own, 1 for the one after.
TextUnit Line(const LineEditModel& model, qsizetype offset, int which) {
  const GapBuffer& text = model.text();
  const qsizetype size = text.size();
  const auto indexOf = [&](qsizetype from) -> qsizetype {
    for (qsizetype i = std::max<qsizetype>(from, 0); i < size; ++i) {
      if (text.at(i) == u'\n') return i;
    }
    return -1;
  };
  const auto lastIndexOf = [&](qsizetype from) -> qsizetype {
    for (qsizetype i = std::min(from, size - 1); i >= 0; --i) {
      if (text.at(i) == u'\n') return i;
    }
    return -1;
  };
  if (which == 1) {
    offset = indexOf(std::min(offset, size - 1));
    if (offset < 0) return {};  // after the last line comes nothing
    ++offset;
  } else if (which == -1) {
    offset = lastIndexOf(std::max<qsizetype>(offset - 1, 0));
    if (offset < 0) return {};  // before the first line comes nothing
  }
  TextUnit unit;
  unit.start = (offset > 0 ? lastIndexOf(offset - 1) : -1) + 1;
  unit.end = indexOf(std::min(offset, size - 1)) + 1;
  if (unit.end <= 0 || unit.end > size) unit.end = size;
  return unit;
}

}  // namespace

TextUnit UnitAt(const LineEditModel& model, qsizetype offset, QAccessible::TextBoundaryType boundary) {
  const qsizetype size = model.size();
  if (size == 0 || offset < 0 || offset > size || (offset == size && boundary == QAccessible::CharBoundary)) {
    return {};
  }
  switch (boundary) {
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
      break;
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
      return Line(model, offset, 0);
    default:  // no boundary, or sentences, of which one line holds one here
      return {0, size};
  }
  const Boundaries boundaries(model, boundary == QAccessible::WordBoundary);
  TextUnit unit;
  unit.start = ItemBoundaryAtOrBefore(boundaries, offset);
  // At the text's end QLineEdit walks on for ever; the unit ends there.
  unit.end = unit.start >= size ? size : ItemBoundaryAfter(boundaries, unit.start);
  return unit;
}

TextUnit UnitBefore(const LineEditModel& model, qsizetype offset, QAccessible::TextBoundaryType boundary) {
  const qsizetype size = model.size();
  if (size == 0 || offset <= 0 || offset > size) {
    return {};
  }
  switch (boundary) {
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
      break;
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
      return Line(model, offset, -1);
    default:
      return {};
  }
  const Boundaries boundaries(model, boundary == QAccessible::WordBoundary);
  TextUnit unit;
  unit.end = ItemBoundaryAtOrBefore(boundaries, offset);
  unit.start = ItemBoundaryBefore(boundaries, unit.end);
  if (unit.end == 0) {
    unit.start = -1;  // nothing before the first unit, as QLineEdit says it
  }
  return unit;
}

TextUnit UnitAfter(const LineEditModel& model, qsizetype offset, QAccessible::TextBoundaryType boundary) {
  const qsizetype size = model.size();
  if (size == 0 || offset < 0 || offset >= size) {
    return {};
  }
  switch (boundary) {
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
      break;
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
      return Line(model, offset, 1);
    default:
      return {};
  }
  const Boundaries boundaries(model, boundary == QAccessible::WordBoundary);
  TextUnit unit;
  unit.start = ItemBoundaryAfter(boundaries, offset);
  unit.end = unit.start >= size ? size : ItemBoundaryAfter(boundaries, unit.start);
  if (unit.start == unit.end) {
    return {};
  }
  return unit;
}

int InterfaceOffset(qsizetype position) { return static_cast<int>(std::clamp<qsizetype>(position, -1, INT_MAX)); }

}  // namespace posfilter
