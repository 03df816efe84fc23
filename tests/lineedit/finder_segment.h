// What the line edit's boundary search is held to: the segment that Qt's
// QTextBoundaryFinder over the whole text gives a position, its edges moved
// off the middle of a surrogate pair, which no edit of the field splits.
#pragma once

#include <QString>
#include <QTextBoundaryFinder>

namespace posfilter {

inline bool InsidePair(const QString& text, qsizetype at) {
  return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

struct FinderSegment {
  qsizetype start = 0;
  qsizetype end = 0;
};

// The segment that holds `at` as `finder`, made over `text`, gives it: the
// boundary at or before it and the next one after it.
inline FinderSegment SegmentOf(QTextBoundaryFinder& finder, const QString& text, qsizetype at) {
  finder.setPosition(at);
  qsizetype start = finder.isAtBoundary() && !InsidePair(text, at) ? at : finder.toPreviousBoundary();
  while (InsidePair(text, start)) start = finder.toPreviousBoundary();
  finder.setPosition(at);
  qsizetype end = at == text.size() ? at : finder.toNextBoundary();
  while (end > 0 && InsidePair(text, end)) end = finder.toNextBoundary();
  if (end < 0) end = text.size();
  return {start, end};
}

}  // namespace posfilter
