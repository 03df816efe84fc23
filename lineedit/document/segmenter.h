// Grapheme cluster and word boundaries of a single-line edit's text, found
// around a position without looking at the rest of the text: QTextBoundaryFinder
// is handed a copy of a window of the gap buffer's two runs, `window` units
// on each side of the position to begin with, which starts where the rules
// start afresh and is widened only on a side where the answer depends on
// what lies beyond its edge. So a boundary costs the same in a text of ten
// characters or of a hundred million, and agrees with a finder over the
// whole text (a grapheme cluster longer than kClusterReach in the .cpp
// aside, which is cut). Word moves (previousWordStart, nextWordStart) follow
// QTextLayout's and look at no more than they step over. A long run of
// ASCII letters and digits is crossed by a block scan over the two runs,
// once, and a word window leaves its middle out (see segmentAt).
//
// It keeps no text and no state besides its window: LineEditModel passes
// its GapBuffer to every call. A lookup only reads; it allocates its window
// (std::bad_alloc goes on to the caller), and changes nothing.
#pragma once

#include <QTextBoundaryFinder>
#include <QtGlobal>
#include <algorithm>

#include "gap_buffer.h"

namespace posfilter {

class Segmenter {
 public:
  // A segment of the text: a grapheme cluster, or a word (or run of spaces
  // or punctuation), [start, end).
  struct Range {
    qsizetype start = 0;
    qsizetype end = 0;
  };

  // `window`: the units looked at on each side of a position before a
  // search widens its window; at least one.
  explicit Segmenter(qsizetype window) noexcept : window_(std::max<qsizetype>(window, 1)) {}

  [[nodiscard]] qsizetype window() const noexcept { return window_; }

  // Positions are clamped to the text. At its ends, the end itself (the
  // previous grapheme of 0 is 0, the next of size() is size()).
  [[nodiscard]] qsizetype previousGrapheme(const GapBuffer& text, qsizetype position) const;
  [[nodiscard]] qsizetype nextGrapheme(const GapBuffer& text, qsizetype position) const;
  // QTextLayout's word moves: to the start of the previous or next word,
  // each snapped to a grapheme boundary.
  [[nodiscard]] qsizetype previousWordStart(const GapBuffer& text, qsizetype position) const;
  [[nodiscard]] qsizetype nextWordStart(const GapBuffer& text, qsizetype position) const;
  // The word segment that holds `position`, as QTextBoundaryFinder's word
  // boundaries give it; at the end of the text, the empty range there.
  [[nodiscard]] Range wordAt(const GapBuffer& text, qsizetype position) const;
  // The grapheme cluster that begins at or holds `position`.
  [[nodiscard]] Range graphemeAt(const GapBuffer& text, qsizetype position) const;

  // Off the middle of a surrogate pair, to its start.
  [[nodiscard]] static qsizetype snapBack(const GapBuffer& text, qsizetype position) noexcept;

 private:
  [[nodiscard]] Range segmentAt(const GapBuffer& text, qsizetype position,
                                QTextBoundaryFinder::BoundaryType type) const;
  // The nearest place at or before `from`, and not before `limit`, where
  // the rules of `words` or of grapheme clusters start afresh; -1 if none.
  [[nodiscard]] static qsizetype freshStartBefore(const GapBuffer& text, qsizetype from, qsizetype limit, bool words);
  // Whether a regional indicator ends at `end`, or before it with only
  // characters that word rules pass over between.
  [[nodiscard]] static bool indicatorThroughIgnorables(const GapBuffer& text, qsizetype end);
  [[nodiscard]] qsizetype snapToGrapheme(const GapBuffer& text, qsizetype position, bool forward) const;

  qsizetype window_;
};

}  // namespace posfilter
