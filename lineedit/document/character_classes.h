// The Unicode character classes that a single-line edit's boundary search
// and its direction rule need, each asked of one character (or one UTF-16
// unit) alone: surrogate pairs and regional indicators as units, what joins
// a grapheme cluster or starts one afresh, what word rules pass over or stop
// at, and which characters are strong for the text's direction. They hold
// no text; the Segmenter and LineEditModel apply them to the gap buffer.
#pragma once

#include <QChar>
#include <QStringView>
#include <QtGlobal>

#include "units_view.h"

namespace posfilter {

inline bool isHighThenLow(char16_t first, char16_t second) {
  return QChar::isHighSurrogate(first) && QChar::isLowSurrogate(second);
}

// U+1F1E6 to U+1F1FF, as the pairs of units they are.
inline bool isRegionalPair(char16_t high, char16_t low) { return high == 0xD83C && low >= 0xDDE6 && low <= 0xDDFF; }

// What the search for a place where grapheme rules start afresh needs to
// know of a character, found once for each.
struct CharacterKind {
  char32_t character = 0;
  // Never joins the one before or after it into one grapheme cluster: not
  // a mark, format character (ZWJ, variation selectors), Hangul jamo or
  // syllable, prepended letter, skin tone or lone surrogate. Regional
  // indicators count as plain: they join only each other, which
  // freshStartBefore handles apart.
  bool plain = false;
  // A boundary before and after it whatever stands around it (UAX #29's
  // GB4 and GB5), CR LF aside: controls, line and paragraph separators,
  // and the format characters of the BMP (zero-width spaces among them)
  // but for ZWNJ and ZWJ, which extend, and the prepended marks; those
  // beyond the BMP are left out, to be safe.
  bool control = false;
  // A mark that extends what comes before it (Mn, Me).
  bool mark = false;
  // A letter of a script that Qt's segmentation does not tailor, which no
  // neighbour's script can take over (Qt 6.4 segments Indic, Thai, Lao,
  // Tibetan, Myanmar and Khmer syllables its own way).
  bool ownScript = false;
  bool regional = false;  // a regional indicator
};

[[nodiscard]] CharacterKind kindOf(char32_t character);

// Whether Qt pairs the regional indicators that follow `before` only from
// the second one on. Qt 6.4 does so after an Extended_Pictographic
// character (its GB11 state shadows GB12), which UAX #29 does not: Qt is
// asked itself, so that the segmenter follows whichever Qt it runs on.
[[nodiscard]] bool shiftsRegionalPairs(char32_t before);

// Whether the grapheme rules start afresh between `before` and `character`,
// not both regional indicators: a boundary there whatever comes before, and
// nothing after it that depends on what does. Two plain characters, a
// control on either side, or a letter of its own script after a mark:
// vocalized Arabic or Hebrew and decomposed Latin have no two plain
// characters in a row.
[[nodiscard]] bool startsCluster(const CharacterKind& before, const CharacterKind& character);

// What word rules pass over, attaching it to the character before (UAX
// #29's WB4): marks, format characters (ZWJ and ZWNJ among them, but not
// the zero-width space), skin tones and the halfwidth sound marks.
[[nodiscard]] bool isWordIgnorable(char32_t character);

// In the header, so that the word moves' loops over every unit inline it.
// What QTextLayout's word moves stop at, besides spaces.
inline bool isWordSeparator(char16_t unit) {
  switch (unit) {
    case u'.':
    case u',':
    case u'?':
    case u'!':
    case u'@':
    case u'#':
    case u'$':
    case u':':
    case u';':
    case u'-':
    case u'<':
    case u'>':
    case u'[':
    case u']':
    case u'(':
    case u')':
    case u'{':
    case u'}':
    case u'=':
    case u'/':
    case u'+':
    case u'%':
    case u'&':
    case u'^':
    case u'*':
    case u'\'':
    case u'"':
    case u'`':
    case u'~':
    case u'|':
    case u'\\':
      return true;
    default:
      return false;
  }
}

// An ASCII letter or digit: no grapheme cluster and no word boundary
// between two of them (UAX #29's GB999 aside, WB5, WB8, WB9, WB10), and
// QTextLayout's word moves step over them. A long token of them is crossed
// by a block scan instead of by the boundary rules. Written without
// branches, so that a loop over a block of units vectorizes.
inline bool isPlainWordUnit(char16_t unit) {
  return (char16_t(unit - u'0') < 10) | (char16_t((unit | 0x20) - u'a') < 26);
}

// The end of the run of plain word units in units[from, to), and the start
// of the one that ends at `to` in units[from, to): blocks of units checked
// whole in a loop without early exits, then one unit at a time.
[[nodiscard]] qsizetype plainWordRunEnd(const char16_t* units, qsizetype from, qsizetype to) noexcept;
[[nodiscard]] qsizetype plainWordRunStart(const char16_t* units, qsizetype from, qsizetype to) noexcept;
// The same over a text held a byte a unit.
[[nodiscard]] qsizetype plainWordRunEnd(const unsigned char* units, qsizetype from, qsizetype to) noexcept;
[[nodiscard]] qsizetype plainWordRunStart(const unsigned char* units, qsizetype from, qsizetype to) noexcept;

inline bool isSpace(char16_t unit) { return QChar::isSpace(char32_t{unit}); }

// The direction a character gives the text it starts (QChar::direction's L,
// R and AL; everything else none).
enum class Strength { kNone, kLeftToRight, kRightToLeft };

[[nodiscard]] Strength strengthOf(char32_t character);

// The first strong character of `text`, pairs read whole; text.size() when
// there is none. ASCII, all this program's own text, takes one compare.
[[nodiscard]] qsizetype firstStrong(QStringView text);
[[nodiscard]] qsizetype firstStrong(UnitsView text);

// Whether every unit of `text` is below U+0100, so that it can be held a
// byte a unit.
[[nodiscard]] bool fitsLatin1(QStringView text) noexcept;

}  // namespace posfilter
