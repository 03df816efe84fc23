// The character classes of character_classes.h: Qt's Unicode properties
// (QChar's categories, scripts and directions) and the exceptions that Qt's
// own segmentation makes, as the boundary search needs them.
#include "character_classes.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace posfilter {
namespace {

// Rules characters out one by one and takes the rest as plain. The code points named here need
// their own tests because their category does not give them away. A line feed still comes out
// plain, which does no harm: startsCluster looks at control before it looks at plain.
bool isPlainCharacter(char32_t character, QChar::Category category) {
  if (QChar::isSurrogate(character) || character == u'\r') return false;
  // Hangul jamo and syllables: whether two of them join depends on which kinds meet, so none can
  // count as a fresh start.
  if ((character >= 0x1100 && character <= 0x11FF) || (character >= 0xA960 && character <= 0xA97F) ||
      (character >= 0xAC00 && character <= 0xD7FF)) {
    return false;
  }
  switch (character) {
    case 0x0D4E:  // a prepended letter
    case 0x0E33:  // letters that are spacing marks
    case 0x0EB3:
    case 0xFF9E:  // halfwidth sound marks, which extend
    case 0xFF9F:
    case 0x1193F:  // prepended letters
    case 0x11941:
    case 0x11A3A:
    case 0x11D46:
    case 0x11F02:
      return false;
    default:
      break;
  }
  // More prepended letters, which join the character after them. Their category is a letter's, so
  // the switch below would let them through.
  if ((character >= 0x111C2 && character <= 0x111C3) || (character >= 0x11A84 && character <= 0x11A89)) return false;
  if (character >= 0x1F3FB && character <= 0x1F3FF) return false;  // skin tones extend the emoji before them
  switch (category) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
      return false;
    default:
      return true;
  }
}

bool isControlCharacter(char32_t character, QChar::Category category) {
  switch (category) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    // A format character is a control only in the BMP and outside the listed exceptions: U+200B
    // gives true, while U+200D, which joins its neighbours, gives false.
    case QChar::Other_Format:
      return character < 0x10000 && character != 0x200C && character != 0x200D &&
             !(character >= 0x0600 && character <= 0x0605) && character != 0x06DD && character != 0x070F &&
             character != 0x0890 && character != 0x0891 && character != 0x08E2;
    default:
      return false;
  }
}

// Common and Inherited are refused along with the tailored scripts, because such characters take
// on the script of the text around them.
bool hasOwnScript(char32_t character) {
  switch (QChar::script(character)) {
    case QChar::Script_Unknown:
    case QChar::Script_Inherited:
    case QChar::Script_Common:
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Tibetan:
    case QChar::Script_Myanmar:
    case QChar::Script_Khmer:
      return false;
    default:
      return true;
  }
}

}  // namespace

CharacterKind kindOf(char32_t character) {
  const QChar::Category category = QChar::category(character);
  CharacterKind kind;
  kind.character = character;
  kind.plain = isPlainCharacter(character, category);
  kind.control = isControlCharacter(character, category);
  kind.mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
  // Needs kind.plain to be set already. The two comparisons rely on QChar::Category listing the
  // five letter categories next to each other, from Letter_Uppercase to Letter_Other.
  kind.ownScript =
      kind.plain && category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other && hasOwnScript(character);
  kind.regional = character >= 0x1F1E6 && character <= 0x1F1FF;
  return kind;
}

bool shiftsRegionalPairs(char32_t before) {
  QString text = QStringView(QChar::fromUcs4(before)).toString();
  text += QStringView(u"\U0001F1EB\U0001F1F7");
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  // Each indicator is two units long, so size - 2 lies between the two. After "a" the text has 5
  // units and position 3 is tested; a boundary there means that Qt did not pair them with each
  // other.
  finder.setPosition(text.size() - 2);
  return finder.isAtBoundary();
}

bool startsCluster(const CharacterKind& before, const CharacterKind& character) {
  // Must come before the control test: CR and LF are both controls, and that test would split
  // them.
  if (before.character == u'\r' && character.character == u'\n') return false;
  if (before.control || character.control) return true;
  // Builds a boundary finder for each call, so it is reached only for a regional indicator.
  if (character.regional && shiftsRegionalPairs(before.character)) return false;
  return character.plain && (before.plain || (before.mark && character.ownScript));
}

bool isWordIgnorable(char32_t character) {
  // U+200B is a format character too, so it has to be let out before the switch would return true
  // for it.
  if (character == 0x200B) return false;
  if ((character >= 0x1F3FB && character <= 0x1F3FF) || character == 0xFF9E || character == 0xFF9F) return true;
  switch (QChar::category(character)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
      return true;
    default:
      return false;
  }
}

Strength strengthOf(char32_t character) {
  if (character < 0x80) {
    // The hot path for this program's digits and spaces.
    const bool letter = (character | 0x20) >= u'a' && (character | 0x20) <= u'z';
    return letter ? Strength::kLeftToRight : Strength::kNone;
  }
  switch (QChar::direction(character)) {
    case QChar::DirL:
      return Strength::kLeftToRight;
    case QChar::DirR:
    case QChar::DirAL:
      return Strength::kRightToLeft;
    default:
      return Strength::kNone;
  }
}

namespace {

// Where the first block of units that holds a letter or a unit past ASCII
// starts: blocks with neither are skipped whole, in a loop without early
// exits that the compiler can vectorize.
template <class Unit>
qsizetype firstBlockWithStrong(const Unit* units, qsizetype size) noexcept {
  constexpr qsizetype kBlock = 32;
  qsizetype at = 0;
  for (; at + kBlock <= size; at += kBlock) {
    unsigned hit = 0;
    for (qsizetype i = 0; i < kBlock; ++i) {
      const Unit unit = units[at + i];
      // The cast back to Unit makes anything below 'a' wrap to a large number, so one comparison
      // tests both ends: for the byte '5', 0x35 - 0x61 wraps to 212, which is not below 26.
      hit |= unsigned(unit >= 0x80) | unsigned(Unit((unit | 0x20) - 'a') < 26);
    }
    if (hit != 0) break;
  }
  // Either the start of the block with the hit or that of the tail shorter than a block, which the
  // caller must still scan: 70 digits give 64.
  return at;
}

}  // namespace

qsizetype firstStrong(QStringView text) {
  const qsizetype size = text.size();
  // Cannot land inside a surrogate pair, since the blocks skipped hold ASCII alone.
  qsizetype at = firstBlockWithStrong(text.utf16(), size);
  for (; at < size; ++at) {
    const char16_t unit = text[at].unicode();
    if (unit < 0x80) {
      if (char16_t((unit | 0x20) - u'a') < 26) return at;
      continue;
    }
    char32_t character = unit;
    const bool pair = at + 1 < size && isHighThenLow(unit, text[at + 1].unicode());
    if (pair) character = QChar::surrogateToUcs4(unit, text[at + 1].unicode());
    if (strengthOf(character) != Strength::kNone) return at;
    // Steps over the low half too, which would otherwise be judged as a character of its own.
    if (pair) ++at;
  }
  return size;
}

qsizetype firstStrong(UnitsView text) {
  if (!text.isLatin1()) return firstStrong(QStringView(text.utf16(), text.size()));
  const unsigned char* units = text.latin1();
  const qsizetype size = text.size();
  qsizetype at = firstBlockWithStrong(units, size);
  // Each byte is a whole character here, so there are no pairs to put together.
  for (; at < size; ++at) {
    if (strengthOf(units[at]) != Strength::kNone) return at;
  }
  return size;
}

bool fitsLatin1(QStringView text) noexcept {
  const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
  const qsizetype size = text.size();
  // Blocks of a fixed count, which the compiler vectorizes.
  constexpr qsizetype kBlock = 32;
  char16_t any = 0;
  qsizetype at = 0;
  for (; at + kBlock <= size; at += kBlock) {
    char16_t block = 0;
    for (qsizetype i = 0; i < kBlock; ++i) block |= units[at + i];
    any |= block;
  }
  for (; at < size; ++at) any |= units[at];
  // A high byte set in one unit survives the OR: 0x0041 | 0x00E9 stays below 0x0100, but a single
  // 0x20AC leaves 0x20 there. An empty text fits.
  return (any & 0xFF00) == 0;
}

namespace {
// Units checked whole at a time: sixteen 16-byte vectors of UTF-16, so that
// the check of each block costs little beside reading it.
constexpr qsizetype kPlainBlock = 128;

// Reads kPlainBlock units whatever they hold, so the caller must have checked that many are left.
template <typename Unit>
bool blockIsPlain(const Unit* block) noexcept {
  unsigned all = 1;
  for (qsizetype i = 0; i < kPlainBlock; ++i) all &= unsigned(isPlainWordUnit(block[i]));
  return all != 0;
}

// A block that fails is walked again unit by unit to find where the run stops. With 300 digits and
// a space from 0, `from` goes to 128, 256 and then singly to 300. Returns `from` unchanged when
// the first unit is not plain or the range is empty.
template <typename Unit>
qsizetype runEnd(const Unit* units, qsizetype from, qsizetype to) noexcept {
  while (to - from >= kPlainBlock && blockIsPlain(units + from)) from += kPlainBlock;
  while (from < to && isPlainWordUnit(units[from])) ++from;
  return from;
}

// The mirror of runEnd, moving `to` down. With a space and then 300 digits, `to` goes from 301 to
// 173 and 45, then singly to 1, the first digit.
template <typename Unit>
qsizetype runStart(const Unit* units, qsizetype from, qsizetype to) noexcept {
  while (to - from >= kPlainBlock && blockIsPlain(units + to - kPlainBlock)) to -= kPlainBlock;
  while (to > from && isPlainWordUnit(units[to - 1])) --to;
  return to;
}
}  // namespace

qsizetype plainWordRunEnd(const char16_t* units, qsizetype from, qsizetype to) noexcept {
  return runEnd(units, from, to);
}

qsizetype plainWordRunStart(const char16_t* units, qsizetype from, qsizetype to) noexcept {
  return runStart(units, from, to);
}

qsizetype plainWordRunEnd(const unsigned char* units, qsizetype from, qsizetype to) noexcept {
  return runEnd(units, from, to);
}

qsizetype plainWordRunStart(const unsigned char* units, qsizetype from, qsizetype to) noexcept {
  return runStart(units, from, to);
}

}  // namespace posfilter
