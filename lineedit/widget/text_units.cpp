#include "text_units.h"

#include <QStringView>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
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

  [[nodiscard]] qsizetype size() const { return model_.size(); }
  [[nodiscard]] qsizetype next(qsizetype position) const {
    return position < 0 || position >= size() ? -1 : segment(position).end;
  }
  [[nodiscard]] qsizetype previous(qsizetype position) const {
    return position <= 0 || position > size() ? -1 : segment(position - 1).start;
  }
  // Whether a boundary at `position` starts or ends an item: every
  // character boundary does; a word boundary does with a word on either
  // side of it, not between two runs of spaces or punctuation.
  [[nodiscard]] bool startsOrEndsItem(qsizetype position) const {
    if (position < 0 || position > size() || !isBoundary(position)) {
      return false;
    }
    if (!words_) {
      return true;
    }
    return (position > 0 && isWord(segment(position - 1))) || (position < size() && isWord(segment(position)));
  }

 private:
  // Word segments found are kept: a question asks for the same segment
  // several times (is a position a boundary, is the segment before it a
  // word, where does it end), and a segment across a long token costs a
  // scan over it.
  [[nodiscard]] LineEditModel::Range segment(qsizetype position) const {
    if (!words_) return model_.graphemeAt(position);
    for (const LineEditModel::Range& known : known_) {
      if (position >= known.start && position < known.end) return known;
    }
    const LineEditModel::Range found = model_.wordAt(position);
    known_[next_] = found;
    next_ = (next_ + 1) % known_.size();
    return found;
  }
  [[nodiscard]] bool isBoundary(qsizetype position) const {
    return position == 0 || position == size() || segment(position).start == position;
  }
  // A word segment is a word, rather than spaces or punctuation, when the
  // boundary finder starts an item at its start; its first units decide.
  [[nodiscard]] bool isWord(LineEditModel::Range segment) const {
    constexpr qsizetype kHead = 32;
    const QString head = model_.text().mid(segment.start, std::min(segment.end - segment.start, kHead));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, head);
    return finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem);
  }

  const LineEditModel& model_;
  bool words_;
  mutable std::array<LineEditModel::Range, 4> known_{};
  mutable std::size_t next_ = 0;
};

// Units of a line feed search checked whole at a time, in a loop without
// early exits that the compiler vectorizes.
constexpr qsizetype kLineBlock = 128;

template <typename Unit>
bool blockHoldsLineFeed(const Unit* block) {
  unsigned any = 0;
  for (qsizetype i = 0; i < kLineBlock; ++i) any |= unsigned(block[i] == u'\n');
  return any != 0;
}

// The first line feed in units[from, to), or -1.
template <typename Unit>
qsizetype lineFeedIn(const Unit* units, qsizetype from, qsizetype to) {
  while (to - from >= kLineBlock && !blockHoldsLineFeed(units + from)) from += kLineBlock;
  for (; from < to; ++from) {
    if (units[from] == u'\n') return from;
  }
  return -1;
}

// The last line feed in units[from, to), or -1.
template <typename Unit>
qsizetype lastLineFeedIn(const Unit* units, qsizetype from, qsizetype to) {
  while (to - from >= kLineBlock && !blockHoldsLineFeed(units + to - kLineBlock)) to -= kLineBlock;
  while (to > from) {
    if (units[--to] == u'\n') return to;
  }
  return -1;
}

// Walks back from `position` to the nearest boundary that starts or ends
// an item, stopping at the text's start, as QAccessibleTextInterface does.
qsizetype itemBoundaryAtOrBefore(const Boundaries& boundaries, qsizetype position) {
  for (int steps = 0; !boundaries.startsOrEndsItem(position) && steps < kMostSegments; ++steps) {
    position = boundaries.previous(position);
    if (position <= 0) {
      return std::max<qsizetype>(position, 0);
    }
  }
  return position;
}

qsizetype itemBoundaryAfter(const Boundaries& boundaries, qsizetype position) {
  for (int steps = 0; steps < kMostSegments; ++steps) {
    position = boundaries.next(position);
    if (position < 0 || position >= boundaries.size() || boundaries.startsOrEndsItem(position)) {
      break;
    }
  }
  return position < 0 ? boundaries.size() : position;
}

qsizetype itemBoundaryBefore(const Boundaries& boundaries, qsizetype position) {
  for (int steps = 0; steps < kMostSegments; ++steps) {
    position = boundaries.previous(position);
    if (position <= 0 || boundaries.startsOrEndsItem(position)) {
      break;
    }
  }
  return std::max<qsizetype>(position, 0);
}

// Lines end after a line feed, which a pasted text may hold: `which` is -1
// for the line before the offset's, 0 for its own, 1 for the one after.
TextUnit line(const LineEditModel& model, qsizetype offset, int which) {
  const GapBuffer& text = model.text();
  const qsizetype size = text.size();
  // Over the gap buffer's two runs, not unit by unit through at().
  const UnitsView before = text.beforeGap();
  const UnitsView after = text.afterGap();
  const qsizetype split = before.size();
  const auto indexOf = [&](qsizetype from) -> qsizetype {
    from = std::max<qsizetype>(from, 0);
    if (from < split) {
      const qsizetype found =
          before.visit([&](const auto* units, qsizetype) { return lineFeedIn(units, from, split); });
      if (found >= 0) return found;
      from = split;
    }
    if (from >= size) return -1;
    const qsizetype found =
        after.visit([&](const auto* units, qsizetype size) { return lineFeedIn(units, from - split, size); });
    return found < 0 ? -1 : split + found;
  };
  const auto lastIndexOf = [&](qsizetype from) -> qsizetype {
    const qsizetype to = std::min(from, size - 1) + 1;  // the units before it are searched
    if (to <= 0) return -1;
    if (to > split) {
      const qsizetype found =
          after.visit([&](const auto* units, qsizetype) { return lastLineFeedIn(units, 0, to - split); });
      if (found >= 0) return split + found;
    }
    return before.visit([&](const auto* units, qsizetype) { return lastLineFeedIn(units, 0, std::min(to, split)); });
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

TextUnit unitAt(const LineEditModel& model, qsizetype offset, QAccessible::TextBoundaryType boundary) {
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
      return line(model, offset, 0);
    default:  // no boundary, or sentences, of which one line holds one here
      return {0, size};
  }
  const Boundaries boundaries(model, boundary == QAccessible::WordBoundary);
  TextUnit unit;
  unit.start = itemBoundaryAtOrBefore(boundaries, offset);
  // At the text's end QLineEdit walks on for ever; the unit ends there.
  unit.end = unit.start >= size ? size : itemBoundaryAfter(boundaries, unit.start);
  return unit;
}

TextUnit unitBefore(const LineEditModel& model, qsizetype offset, QAccessible::TextBoundaryType boundary) {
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
      return line(model, offset, -1);
    default:
      return {};
  }
  const Boundaries boundaries(model, boundary == QAccessible::WordBoundary);
  TextUnit unit;
  unit.end = itemBoundaryAtOrBefore(boundaries, offset);
  unit.start = itemBoundaryBefore(boundaries, unit.end);
  if (unit.end == 0) {
    unit.start = -1;  // nothing before the first unit, as QLineEdit says it
  }
  return unit;
}

TextUnit unitAfter(const LineEditModel& model, qsizetype offset, QAccessible::TextBoundaryType boundary) {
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
      return line(model, offset, 1);
    default:
      return {};
  }
  const Boundaries boundaries(model, boundary == QAccessible::WordBoundary);
  TextUnit unit;
  unit.start = itemBoundaryAfter(boundaries, offset);
  unit.end = unit.start >= size ? size : itemBoundaryAfter(boundaries, unit.start);
  if (unit.start == unit.end) {
    return {};
  }
  return unit;
}

int interfaceOffset(qsizetype position) { return static_cast<int>(std::clamp<qsizetype>(position, -1, INT_MAX)); }

}  // namespace posfilter
