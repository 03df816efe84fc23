// The Segmenter of segmenter.h: grapheme and word boundaries found by
// QTextBoundaryFinder in a window of the text around a position, copied out
// of the gap buffer's two runs, widened only where the answer depends on
// what lies beyond its edges.
#include "segmenter.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <vector>

#include "character_classes.h"

namespace posfilter {
namespace {

// How far back, beyond the window, a word boundary search looks for a place
// where the rules start afresh; bounds the cost in text without such a place.
constexpr qsizetype kSyncReach = 1024;
// Word rules look up to this many units past a boundary to decide it.
constexpr qsizetype kWordLookaround = 8;
// How far a grapheme search looks from a position: back for a place where
// the rules start afresh over a long cluster, and ahead for the cluster's
// end. A cluster longer than this is cut where the search gives up, so that
// a keystroke hands no more than this to a boundary finder in any text:
// about 0.3 ms at worst.
constexpr qsizetype kClusterReach = qsizetype{1} << 14;
// How far back a search counts regional indicators to the start of their
// run, whose pairs depend on the parity of the whole run: a plain compare of
// two units a flag, 2 MB read at most (about 0.2 ms), so that a run of up to
// 262,144 flags pairs as a finder over the whole text would. A run that
// starts farther back is paired from offsets that are multiples of four
// (see freshStartBefore). Android's minikin counts back over at most 1,000
// units.
constexpr qsizetype kRegionalReach = qsizetype{1} << 20;

// Back from `first` over regional indicators in one run of units (`units`
// holds the text's units from `base` on), not before `stop`: blocks of 16
// indicators at a time in a loop without early exits that the compiler can
// vectorize, then one at a time.
qsizetype indicatorsBack(const char16_t* units, qsizetype base, qsizetype first, qsizetype stop) {
  constexpr qsizetype kBlock = 32;
  while (first - kBlock >= stop) {
    const char16_t* block = units + (first - kBlock - base);
    unsigned all = 1;
    for (qsizetype i = 0; i < kBlock; i += 2) {
      all &= unsigned(block[i] == 0xD83C) & unsigned(char16_t(block[i + 1] - 0xDDE6) <= 0xDDFF - 0xDDE6);
    }
    if (all == 0) break;
    first -= kBlock;
  }
  while (first - 2 >= stop && isRegionalPair(units[first - 2 - base], units[first - 1 - base])) first -= 2;
  return first;
}

// Where the run of regional indicators that ends at `end` starts, counting
// back two units at a time over the text on either side of the gap, but not
// before `limit`.
qsizetype regionalRunStart(const GapBuffer& text, qsizetype end, qsizetype limit) {
  if (text.isLatin1()) return end;  // no indicator is Latin-1
  const UnitsView before = text.beforeGap();
  const UnitsView after = text.afterGap();
  const qsizetype split = before.size();
  qsizetype first = end;
  while (first - 2 >= limit) {
    if (first - 2 >= split) {
      // Both units after the gap: back to its start or the limit.
      const qsizetype stop = std::max(limit, split);
      first = indicatorsBack(after.utf16(), split, first, stop);
      if (first - 2 >= stop) return first;
    } else if (first <= split) {
      return indicatorsBack(before.utf16(), 0, first, limit);
    } else {
      // A pair that the gap splits.
      if (!isRegionalPair(text.at(first - 2), text.at(first - 1))) return first;
      first -= 2;
    }
  }
  return first;
}

// The character that starts at `at`, a pair read whole (a lone surrogate
// stands for itself).
char32_t characterAt(const GapBuffer& text, qsizetype at) noexcept {
  const char16_t unit = text.at(at);
  if (at + 1 < text.size() && isHighThenLow(unit, text.at(at + 1))) {
    return QChar::surrogateToUcs4(unit, text.at(at + 1));
  }
  return unit;
}

// Where the character that ends at `at` starts.
qsizetype characterBefore(const GapBuffer& text, qsizetype at) noexcept {
  return at >= 2 && isHighThenLow(text.at(at - 2), text.at(at - 1)) ? at - 2 : at - 1;
}

// Whether [from, to) of `text` holds `enough` characters that word rules do
// not pass over: a word boundary that many of them away from a window's
// edge does not depend on what lies beyond the edge (the rules look two
// such characters away at most). Regional indicators count only when
// `indicators`: how they pair depends on where their run starts, however
// far back, so that they settle nothing after a window's start.
bool holdsSolidCharacters(QStringView text, qsizetype from, qsizetype to, int enough, bool indicators) {
  int found = 0;
  for (qsizetype at = from; at < to && found < enough; ++at) {
    char32_t character = text[at].unicode();
    if (at + 1 < to && isHighThenLow(text[at].unicode(), text[at + 1].unicode())) {
      character = QChar::surrogateToUcs4(text[at].unicode(), text[at + 1].unicode());
      ++at;
    }
    if (!isWordIgnorable(character) && (indicators || character < 0x1F1E6 || character > 0x1F1FF)) ++found;
  }
  return found >= enough;
}

// The end of the run of plain word units (isPlainWordUnit) that starts at
// `from`, and the start of the one that ends at `to`: block scans over the
// gap buffer's two runs, so that a long token is crossed at memory speed.
qsizetype plainRunEnd(const GapBuffer& text, qsizetype from) noexcept {
  const UnitsView before = text.beforeGap();
  const qsizetype split = before.size();
  if (from < split) {
    from = before.visit([&](const auto* units, qsizetype) { return plainWordRunEnd(units, from, split); });
    if (from < split) return from;
  }
  const UnitsView after = text.afterGap();
  return split +
         after.visit([&](const auto* units, qsizetype size) { return plainWordRunEnd(units, from - split, size); });
}

qsizetype plainRunStart(const GapBuffer& text, qsizetype to) noexcept {
  const UnitsView before = text.beforeGap();
  const qsizetype split = before.size();
  if (to > split) {
    to = split +
         text.afterGap().visit([&](const auto* units, qsizetype) { return plainWordRunStart(units, 0, to - split); });
    if (to > split) return to;
  }
  return before.visit([&](const auto* units, qsizetype) { return plainWordRunStart(units, 0, to); });
}

// A word window keeps this many units at each end of a long run of plain
// word units and leaves the rest of the run out: the word rules look a few
// characters into such a run at most (and the window's checks of what is
// sure want kWordLookaround and three more), and find no boundary inside
// it, so that the window's boundaries are the text's with the run's middle
// passed over. A run is cut only when that leaves out at least as many.
constexpr qsizetype kRunKeep = 64;
constexpr qsizetype kShortestCut = 64;

// Units of the text left out of a word window, [from, to): the middle of a
// long run of plain word units.
struct Cut {
  qsizetype from = 0;
  qsizetype to = 0;
};

qsizetype clampTo(const GapBuffer& text, qsizetype position) noexcept {
  return std::clamp<qsizetype>(position, 0, text.size());
}

}  // namespace

qsizetype Segmenter::snapBack(const GapBuffer& text, qsizetype position) noexcept {
  if (position > 0 && position < text.size() && isHighThenLow(text.at(position - 1), text.at(position))) {
    return position - 1;
  }
  return position;
}

qsizetype Segmenter::previousGrapheme(const GapBuffer& text, qsizetype position) const {
  position = clampTo(text, position);
  if (position == 0) return 0;
  return graphemeAt(text, position - 1).start;
}

qsizetype Segmenter::nextGrapheme(const GapBuffer& text, qsizetype position) const {
  position = clampTo(text, position);
  if (position == text.size()) return position;
  return graphemeAt(text, position).end;
}

// QTextLayout's word moves (SkipWords): a run of separators or of other
// non-space units, and the spaces around it. They look at no more than they
// step over.
qsizetype Segmenter::previousWordStart(const GapBuffer& text, qsizetype position) const {
  qsizetype at = clampTo(text, position);
  while (at > 0 && isSpace(text.at(at - 1))) --at;
  if (at > 0 && isWordSeparator(text.at(at - 1))) {
    --at;
    while (at > 0 && isWordSeparator(text.at(at - 1))) --at;
  } else {
    // Plain word units a block at a time, anything else one unit at a time.
    for (;;) {
      at = plainRunStart(text, at);
      if (at == 0 || isSpace(text.at(at - 1)) || isWordSeparator(text.at(at - 1))) break;
      --at;
    }
  }
  return snapToGrapheme(text, at, false);
}

qsizetype Segmenter::nextWordStart(const GapBuffer& text, qsizetype position) const {
  const qsizetype size = text.size();
  qsizetype at = clampTo(text, position);
  if (at == size) return at;
  if (isWordSeparator(text.at(at))) {
    ++at;
    while (at < size && isWordSeparator(text.at(at))) ++at;
  } else {
    for (;;) {
      at = plainRunEnd(text, at);
      if (at == size || isSpace(text.at(at)) || isWordSeparator(text.at(at))) break;
      ++at;
    }
  }
  while (at < size && isSpace(text.at(at))) ++at;
  return snapToGrapheme(text, at, true);
}

Segmenter::Range Segmenter::wordAt(const GapBuffer& text, qsizetype position) const {
  return segmentAt(text, position, QTextBoundaryFinder::Word);
}

Segmenter::Range Segmenter::graphemeAt(const GapBuffer& text, qsizetype position) const {
  return segmentAt(text, position, QTextBoundaryFinder::Grapheme);
}

// The boundaries just before (or at) and just after `position`, found in a
// copy of the text around it. The window starts where the rules start
// afresh (see freshStartBefore), found by looking back: for words a little,
// and the window is widened when that finds none; for graphemes as far as
// a cluster may reach. It is widened on the side where the answer falls on
// its edge, where the edge itself might be the cause; a grapheme window no
// farther than kClusterReach.
Segmenter::Range Segmenter::segmentAt(const GapBuffer& text, qsizetype position,
                                      QTextBoundaryFinder::BoundaryType type) const {
  const qsizetype size = text.size();
  position = clampTo(text, position);
  if (size == 0) return {0, 0};
  const bool words = type == QTextBoundaryFinder::Word;
  const qsizetype lookaround = words ? kWordLookaround : 0;
  qsizetype before = window_;
  qsizetype after = window_;
  qsizetype searched = -1;  // where the search for a fresh start began
  qsizetype start = 0;
  bool fresh = false;
  std::vector<Cut> cuts;  // in the order of the text
  for (;;) {
    const qsizetype wanted = std::max<qsizetype>(0, position - before);
    if (wanted != searched) {
      const qsizetype limit =
          std::min(wanted, std::max<qsizetype>(0, words ? wanted - kSyncReach : position - kClusterReach));
      start = freshStartBefore(text, wanted, limit, words);
      fresh = start >= 0;
      if (!fresh) start = snapBack(text, limit);
      searched = wanted;
    }
    qsizetype end = std::min(size, position + after + 1);
    if (end < size && isHighThenLow(text.at(end - 1), text.at(end))) ++end;

    // The window, but for the cuts, which lie inside it (see below).
    qsizetype cutUnits = 0;
    for (const Cut& cut : cuts) cutUnits += cut.to - cut.from;
    QString window(end - start - cutUnits, Qt::Uninitialized);
    {
      char16_t* out = reinterpret_cast<char16_t*>(window.data());
      qsizetype from = start;
      for (const Cut& cut : cuts) {
        text.copyTo(from, cut.from - from, out);
        out += cut.from - from;
        from = cut.to;
      }
      text.copyTo(from, end - from, out);
    }
    // A position of the text in the window; one inside a cut stands for
    // the cut's start, which is inside the same run with no boundary.
    const auto toWindow = [&](qsizetype at) {
      qsizetype left = 0;
      for (const Cut& cut : cuts) {
        if (at < cut.to) {
          at = std::min(at, cut.from);
          break;
        }
        left += cut.to - cut.from;
      }
      return at - start - left;
    };
    const auto toText = [&](qsizetype local) {
      qsizetype at = start + local;
      for (const Cut& cut : cuts) {
        if (at < cut.from) break;
        at += cut.to - cut.from;
      }
      return at;
    };
    // Qt 6.4 tailors the characters of no script next to Indic text one
    // code unit at a time, boundaries inside surrogate pairs included:
    // those are passed over.
    auto insidePair = [&window](qsizetype at) {
      return at > 0 && at < window.size() && isHighThenLow(window[at - 1].unicode(), window[at].unicode());
    };
    QTextBoundaryFinder finder(type, window);
    const qsizetype local = toWindow(position);
    finder.setPosition(local);
    qsizetype first = finder.isAtBoundary() && !insidePair(local) ? local : finder.toPreviousBoundary();
    while (first > 0 && insidePair(first)) first = finder.toPreviousBoundary();
    first = std::max<qsizetype>(first, 0);
    finder.setPosition(local);
    qsizetype last = local == window.size() ? local : finder.toNextBoundary();
    while (last > 0 && insidePair(last)) last = finder.toNextBoundary();
    if (last < 0) last = window.size();

    // A grapheme window without a fresh start begins kClusterReach back: a
    // longer cluster is cut there, and at as far ahead. A word boundary is
    // sure far enough from an edge, counted in characters that the rules
    // do not pass over: a long run of marks carries the edge's effect.
    constexpr int kSolidLookaround = 3;
    const bool firstSure =
        fresh || !words || (first > lookaround && holdsSolidCharacters(window, 0, first, kSolidLookaround, false));
    const bool lastSure =
        end == size || (words ? last < window.size() - lookaround &&
                                    holdsSolidCharacters(window, last, window.size(), kSolidLookaround, true)
                              : last < window.size() || end - position > kClusterReach);
    if (firstSure && lastSure) return {toText(first), toText(last)};
    if (!firstSure) before *= 2;
    // A grapheme window's left part is fixed: its right part grows to match
    // it at once, so that a long cluster takes two finders, not a dozen.
    if (!lastSure) after = words ? after * 2 : std::max(after * 2, position - start);
    // A word window whose edge to widen falls inside a long run of plain
    // word units is widened over the whole run at once, found by a block
    // scan, and the run's middle is cut from the window: the run is crossed
    // once, by the scan, not by a finder over ever wider windows. Each edge
    // moves only outwards from here on, so that a cut stays inside the
    // window.
    if (words) {
      const auto crossesRun = [&text](qsizetype at) {
        return isPlainWordUnit(text.at(at - 1)) && isPlainWordUnit(text.at(at));
      };
      const qsizetype edges[] = {!firstSure && start > 0 ? start : -1, !lastSure && end < size ? end : -1};
      for (const qsizetype edge : edges) {
        // A run across both edges is scanned and cut once.
        const auto inCut = [edge](const Cut& cut) { return edge >= cut.from - kRunKeep && edge <= cut.to + kRunKeep; };
        if (edge <= 0 || std::any_of(cuts.begin(), cuts.end(), inCut) || !crossesRun(edge)) continue;
        const qsizetype runStart = plainRunStart(text, edge);
        const qsizetype runEnd = plainRunEnd(text, edge);
        if (runEnd - runStart < 2 * kRunKeep + kShortestCut) continue;
        const Cut cut{runStart + kRunKeep, runEnd - kRunKeep};
        cuts.insert(std::upper_bound(cuts.begin(), cuts.end(), cut.from,
                                     [](qsizetype from, const Cut& other) { return from < other.from; }),
                    cut);
        before = std::max(before, position - runStart + window_);
        after = std::max(after, runEnd - position + window_);
      }
    }
  }
}

// A place where the rules start afresh is a boundary whatever comes before
// it, with nothing after it that depends on what does. For graphemes: two
// plain characters, or a control on either side (startsCluster). For
// words: a plain character after a space. Either way, inside a run of
// regional indicators: the start of a pair, counted from the run's start,
// since one indicator pairs with the next only after an even number of
// them (UAX #29's GB12 and GB13, WB15 and WB16).
qsizetype Segmenter::freshStartBefore(const GapBuffer& text, qsizetype from, qsizetype limit, bool words) {
  qsizetype at = snapBack(text, from);
  if (at == 0) return 0;
  CharacterKind character = kindOf(characterAt(text, at));
  while (at > 0 && at >= limit) {
    const qsizetype previous = characterBefore(text, at);
    const CharacterKind before = kindOf(characterAt(text, previous));
    if (before.regional && character.regional) {
      // Back to the run's first indicator, at most kRegionalReach.
      const qsizetype first = regionalRunStart(text, at, std::max<qsizetype>(0, at - kRegionalReach));
      if (first >= 2 && isRegionalPair(text.at(first - 2), text.at(first - 1))) {
        // The run starts farther back than that: paired from offsets that
        // are multiples of four (plus one in a run at odd offsets), so that
        // every position in it agrees on the pairs.
        return (at - (at & 1)) % 4 == 0 ? at : at - 2;
      }
      const CharacterKind beforeRun =
          first == 0 ? CharacterKind{} : kindOf(characterAt(text, characterBefore(text, first)));
      qsizetype origin = first;  // where the pairs are counted from
      if (!words && first > 0 && shiftsRegionalPairs(beforeRun.character)) origin += 2;
      const qsizetype pairStart = (at - origin) % 4 == 0 ? at : at - 2;
      // For words, an indicator before the run with only marks or format
      // characters between (WB4) pairs with the run's first: the run starts
      // there.
      const bool cleanStart = !words || first == 0 || !indicatorThroughIgnorables(text, first);
      if (pairStart > first && cleanStart) return pairStart;
      at = first;  // the run's own start: what comes before it decides
      if (at == 0) return 0;
      character = kindOf(characterAt(text, at));
      continue;
    }
    const bool fresh =
        words ? before.character == u' ' && character.plain && !isSpace(text.at(at)) : startsCluster(before, character);
    if (fresh) return at;
    at = previous;
    character = before;
  }
  return at == 0 ? 0 : -1;
}

bool Segmenter::indicatorThroughIgnorables(const GapBuffer& text, qsizetype end) {
  qsizetype at = end;
  // As far as a word search looks back for a fresh start at most; past it,
  // taken as an indicator, so that the search goes on before the run.
  for (int steps = 0; at > 0 && steps < kSyncReach; ++steps) {
    const qsizetype previous = characterBefore(text, at);
    const char32_t character = characterAt(text, previous);
    if (character >= 0x1F1E6 && character <= 0x1F1FF) return true;
    if (!isWordIgnorable(character)) return false;
    at = previous;
  }
  return at > 0;
}

qsizetype Segmenter::snapToGrapheme(const GapBuffer& text, qsizetype position, bool forward) const {
  if (position == 0 || position == text.size()) return position;
  const Range cluster = graphemeAt(text, position);
  if (cluster.start == position) return position;
  return forward ? cluster.end : cluster.start;
}

}  // namespace posfilter
