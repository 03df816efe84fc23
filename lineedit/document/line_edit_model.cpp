#include "line_edit_model.h"

#include <QChar>
#include <algorithm>
#include <utility>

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

bool IsHighThenLow(char16_t first, char16_t second) {
  return QChar::isHighSurrogate(first) && QChar::isLowSurrogate(second);
}

// U+1F1E6 to U+1F1FF, as the pairs of units they are.
bool IsRegionalPair(char16_t high, char16_t low) { return high == 0xD83C && low >= 0xDDE6 && low <= 0xDDFF; }

// Back from `first` over regional indicators in one run of units (`units`
// holds the text's units from `base` on), not before `stop`: blocks of 16
// indicators at a time in a loop without early exits that the compiler can
// vectorize, then one at a time.
qsizetype IndicatorsBack(const char16_t* units, qsizetype base, qsizetype first, qsizetype stop) {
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
  while (first - 2 >= stop && IsRegionalPair(units[first - 2 - base], units[first - 1 - base])) first -= 2;
  return first;
}

// Where the run of regional indicators that ends at `end` starts, counting
// back two units at a time over the text on either side of the gap, but not
// before `limit`.
qsizetype RegionalRunStart(const GapBuffer& text, qsizetype end, qsizetype limit) {
  const QStringView before = text.beforeGap();
  const QStringView after = text.afterGap();
  const qsizetype split = before.size();
  qsizetype first = end;
  while (first - 2 >= limit) {
    if (first - 2 >= split) {
      // Both units after the gap: back to its start or the limit.
      const qsizetype stop = std::max(limit, split);
      first = IndicatorsBack(after.utf16(), split, first, stop);
      if (first - 2 >= stop) return first;
    } else if (first <= split) {
      return IndicatorsBack(before.utf16(), 0, first, limit);
    } else {
      // A pair that the gap splits.
      if (!IsRegionalPair(text.at(first - 2), text.at(first - 1))) return first;
      first -= 2;
    }
  }
  return first;
}

// The character that starts at `at`, a pair read whole (a lone surrogate
// stands for itself).
char32_t CharacterAt(const GapBuffer& text, qsizetype at) noexcept {
  const char16_t unit = text.at(at);
  if (at + 1 < text.size() && IsHighThenLow(unit, text.at(at + 1))) {
    return QChar::surrogateToUcs4(unit, text.at(at + 1));
  }
  return unit;
}

// Where the character that ends at `at` starts.
qsizetype CharacterBefore(const GapBuffer& text, qsizetype at) noexcept {
  return at >= 2 && IsHighThenLow(text.at(at - 2), text.at(at - 1)) ? at - 2 : at - 1;
}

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

bool IsPlainCharacter(char32_t character, QChar::Category category) {
  if (QChar::isSurrogate(character) || character == u'\r') return false;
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

bool IsControlCharacter(char32_t character, QChar::Category category) {
  switch (category) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    case QChar::Other_Format:
      return character < 0x10000 && character != 0x200C && character != 0x200D &&
             !(character >= 0x0600 && character <= 0x0605) && character != 0x06DD && character != 0x070F &&
             character != 0x0890 && character != 0x0891 && character != 0x08E2;
    default:
      return false;
  }
}

bool HasOwnScript(char32_t character) {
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

CharacterKind KindOf(char32_t character) {
  const QChar::Category category = QChar::category(character);
  CharacterKind kind;
  kind.character = character;
  kind.plain = IsPlainCharacter(character, category);
  kind.control = IsControlCharacter(character, category);
  kind.mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
  kind.ownScript =
      kind.plain && category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other && HasOwnScript(character);
  kind.regional = character >= 0x1F1E6 && character <= 0x1F1FF;
  return kind;
}

// Whether Qt pairs the regional indicators that follow `before` only from
// the second one on. Qt 6.4 does so after an Extended_Pictographic
// character (its GB11 state shadows GB12), which UAX #29 does not: Qt is
// asked itself, so that the model follows whichever Qt it runs on.
bool ShiftsRegionalPairs(char32_t before) {
  QString text = QStringView(QChar::fromUcs4(before)).toString();
  text += QStringView(u"\U0001F1EB\U0001F1F7");
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(text.size() - 2);
  return finder.isAtBoundary();
}

// Whether the grapheme rules start afresh between `before` and `character`,
// not both regional indicators: a boundary there whatever comes before, and
// nothing after it that depends on what does. Two plain characters, a
// control on either side, or a letter of its own script after a mark:
// vocalized Arabic or Hebrew and decomposed Latin have no two plain
// characters in a row.
bool StartsCluster(const CharacterKind& before, const CharacterKind& character) {
  if (before.character == u'\r' && character.character == u'\n') return false;
  if (before.control || character.control) return true;
  if (character.regional && ShiftsRegionalPairs(before.character)) return false;
  return character.plain && (before.plain || (before.mark && character.ownScript));
}

// What word rules pass over, attaching it to the character before (UAX
// #29's WB4): marks, format characters (ZWJ and ZWNJ among them, but not
// the zero-width space), skin tones and the halfwidth sound marks.
bool IsWordIgnorable(char32_t character) {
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

// Whether [from, to) of `text` holds `enough` characters that word rules do
// not pass over: a word boundary that many of them away from a window's
// edge does not depend on what lies beyond the edge (the rules look two
// such characters away at most). Regional indicators count only when
// `indicators`: how they pair depends on where their run starts, however
// far back, so that they settle nothing after a window's start.
bool HoldsSolidCharacters(QStringView text, qsizetype from, qsizetype to, int enough, bool indicators) {
  int found = 0;
  for (qsizetype at = from; at < to && found < enough; ++at) {
    char32_t character = text[at].unicode();
    if (at + 1 < to && IsHighThenLow(text[at].unicode(), text[at + 1].unicode())) {
      character = QChar::surrogateToUcs4(text[at].unicode(), text[at + 1].unicode());
      ++at;
    }
    if (!IsWordIgnorable(character) && (indicators || character < 0x1F1E6 || character > 0x1F1FF)) ++found;
  }
  return found >= enough;
}

// What QTextLayout's word moves stop at, besides spaces.
bool IsWordSeparator(char16_t unit) {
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

bool IsSpace(char16_t unit) { return QChar::isSpace(char32_t{unit}); }

enum class Strength { kNone, kLeftToRight, kRightToLeft };

Strength StrengthOf(char32_t character) {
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

// The first strong character of `text`, pairs read whole; text.size() when
// there is none. ASCII, all this program's own text, takes one compare.
qsizetype FirstStrong(QStringView text) {
  const qsizetype size = text.size();
  const char16_t* units = text.utf16();
  qsizetype at = 0;
  // Blocks with neither a letter nor a unit past ASCII are skipped whole, in
  // a loop without early exits that the compiler can vectorize.
  constexpr qsizetype kBlock = 32;
  for (; at + kBlock <= size; at += kBlock) {
    unsigned hit = 0;
    for (qsizetype i = 0; i < kBlock; ++i) {
      const char16_t unit = units[at + i];
      hit |= unsigned(unit >= 0x80) | unsigned(char16_t((unit | 0x20) - u'a') < 26);
    }
    if (hit != 0) break;
  }
  for (; at < size; ++at) {
    const char16_t unit = text[at].unicode();
    if (unit < 0x80) {
      if (char16_t((unit | 0x20) - u'a') < 26) return at;
      continue;
    }
    char32_t character = unit;
    const bool pair = at + 1 < size && IsHighThenLow(unit, text[at + 1].unicode());
    if (pair) character = QChar::surrogateToUcs4(unit, text[at + 1].unicode());
    if (StrengthOf(character) != Strength::kNone) return at;
    if (pair) ++at;
  }
  return size;
}

}  // namespace

LineEditModel::LineEditModel(const Settings& settings) noexcept
    : history_(settings.historyMargin), boundaryWindow_(std::max<qsizetype>(settings.boundaryWindow, 1)) {}

// --- the text -----------------------------------------------------------

void LineEditModel::setText(QStringView text) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  const bool changed = !text_.equals(text);
  if (changed && onTextChanged) {
    // The old text stays whole until the listener has seen it; it moves
    // aside rather than being copied, and back if the new one cannot be had.
    GapBuffer old = std::move(text_);
    try {
      text_.assign(text);
    } catch (...) {
      text_ = std::move(old);
      throw;
    }
    history_.clear();
    firstStrong_ = -1;  // found again when next asked for
    cursor_ = anchor_ = text_.size();
    notifyText(0, old.linearize(), text);
  } else {
    text_.assign(text);
    history_.clear();
    if (changed) firstStrong_ = -1;
    cursor_ = anchor_ = text_.size();
  }
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::setUtf8Text(std::string_view text) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  // The old text moves aside while the new one is decoded, so that the
  // listener sees both; they are compared only once both are whole.
  GapBuffer old = std::move(text_);
  try {
    text_.assignUtf8(text);
  } catch (...) {
    text_ = std::move(old);
    throw;
  }
  history_.clear();
  cursor_ = anchor_ = text_.size();
  const QStringView inserted = text_.linearize();
  const QStringView removed = old.linearize();
  if (removed != inserted) {
    firstStrong_ = -1;  // found again when next asked for
    notifyText(0, removed, inserted);
  }
  notifyCursor(oldCursor, oldAnchor);
}

bool LineEditModel::isRightToLeft() const {
  if (firstStrong_ < 0) firstStrong_ = findStrong(0);
  if (firstStrong_ >= text_.size()) return false;
  char32_t character = text_.at(firstStrong_);
  if (firstStrong_ + 1 < text_.size() && IsHighThenLow(char16_t(character), text_.at(firstStrong_ + 1))) {
    character = QChar::surrogateToUcs4(char16_t(character), text_.at(firstStrong_ + 1));
  }
  return StrengthOf(character) == Strength::kRightToLeft;
}

bool LineEditModel::hasStrongBefore(qsizetype position) const {
  if (firstStrong_ < 0) firstStrong_ = findStrong(0);
  return firstStrong_ < position;
}

qsizetype LineEditModel::findStrong(qsizetype from) const {
  // Straight over the runs on both sides of the gap; a pair that the gap
  // splits is read whole on its own.
  const QStringView before = text_.beforeGap();
  const QStringView after = text_.afterGap();
  if (from < before.size()) {
    qsizetype end = before.size();
    const bool split = !after.isEmpty() && IsHighThenLow(before.back().unicode(), after.front().unicode());
    if (split) --end;
    const qsizetype found = from + FirstStrong(before.sliced(from, end - from));
    if (found < end) return found;
    if (split) {
      const char32_t character = QChar::surrogateToUcs4(before.back().unicode(), after.front().unicode());
      if (StrengthOf(character) != Strength::kNone) return end;
      from = before.size() + 1;
    } else {
      from = before.size();
    }
  }
  return from + FirstStrong(after.sliced(from - before.size()));
}

// After a change at `position`: a first strong character before it stays;
// one after it moves, unless the inserted text brings an earlier one; one
// that was removed is looked for again from the change on.
void LineEditModel::updateFirstStrong(qsizetype position, qsizetype removed, QStringView inserted) {
  if (firstStrong_ < 0 || firstStrong_ < position) return;
  if (firstStrong_ >= position + removed) {
    const qsizetype found = FirstStrong(inserted);
    firstStrong_ = found < inserted.size() ? position + found : firstStrong_ - removed + inserted.size();
  } else {
    firstStrong_ = findStrong(position);
  }
}

// --- caret and selection -------------------------------------------------

qsizetype LineEditModel::selectionStart() const noexcept { return std::min(cursor_, anchor_); }

qsizetype LineEditModel::selectionEnd() const noexcept { return std::max(cursor_, anchor_); }

QString LineEditModel::selectedText() const { return text_.mid(selectionStart(), selectionEnd() - selectionStart()); }

void LineEditModel::moveCursor(qsizetype position, bool mark) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  moveCursorTo(snapBack(clamp(position)), mark);
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::setSelection(qsizetype start, qsizetype length) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  start = snapBack(clamp(start));
  length = std::clamp<qsizetype>(length, -text_.size(), text_.size());  // so that start + length cannot overflow
  const qsizetype other = snapBack(clamp(start + length));
  // As QLineEdit::setSelection: the caret goes to the edge that `length`
  // points to. Unlike it, a moved caret ends the undo step, as every other
  // caret move does.
  if (other != cursor_) history_.separate();
  anchor_ = start;
  cursor_ = other;
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::selectAll() {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  // As QLineEdit, which puts the caret at 0 and then moves it to the end:
  // that move ends the undo step, unless the text is empty.
  anchor_ = 0;
  cursor_ = text_.size();
  if (cursor_ > 0) history_.separate();
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::deselect() {
  const qsizetype oldAnchor = anchor_;
  anchor_ = cursor_;
  notifyCursor(cursor_, oldAnchor);
}

void LineEditModel::cursorBackward(bool mark) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  if (!mark && hasSelection()) {
    moveCursorTo(selectionStart(), false);
  } else {
    moveCursorTo(previousGrapheme(cursor_), mark);
  }
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::cursorForward(bool mark) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  if (!mark && hasSelection()) {
    moveCursorTo(selectionEnd(), false);
  } else {
    moveCursorTo(nextGrapheme(cursor_), mark);
  }
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::cursorWordBackward(bool mark) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  // From the caret, not from the selection's edge, as QLineEdit does.
  moveCursorTo(previousWordStart(cursor_), mark);
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::cursorWordForward(bool mark) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  moveCursorTo(nextWordStart(cursor_), mark);
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::home(bool mark) { moveCursor(0, mark); }

void LineEditModel::end(bool mark) { moveCursor(text_.size(), mark); }

void LineEditModel::selectWordAt(qsizetype position) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  position = clamp(position);
  // QLineEdit's rule: back from just after the position to a word start,
  // then forward to the next one, less the spaces before it.
  // Both ends are found before the caret moves, so that a lookup that
  // fails leaves it where it was.
  const qsizetype next = std::min(position + 1, text_.size());
  const qsizetype start = previousWordStart(next);
  qsizetype end = nextWordStart(start);
  while (end > position && IsSpace(text_.at(end - 1))) --end;
  moveCursorTo(start, false);
  moveCursorTo(end, true);
  notifyCursor(oldCursor, oldAnchor);
}

// --- editing -------------------------------------------------------------

void LineEditModel::insert(QStringView text) {
  Edit edit = selectionEdit();
  edit.inserted = text;
  apply(edit);
}

void LineEditModel::paste(QStringView text) {
  if (text.isEmpty() && !hasSelection()) return;
  Edit edit = selectionEdit();
  edit.inserted = text;
  edit.ownStep = true;
  apply(edit);
}

void LineEditModel::backspace() {
  if (hasSelection()) {
    apply(selectionEdit());
  } else if (cursor_ > 0) {
    // One code point: both halves of a pair, one mark of a combining
    // sequence, so that a mistyped accent can be taken back alone.
    qsizetype start = cursor_ - 1;
    if (start > 0 && IsHighThenLow(text_.at(start - 1), text_.at(start))) --start;
    apply({.removal = Command::Remove, .start = start, .length = cursor_ - start});
  }
}

void LineEditModel::del() {
  if (hasSelection()) {
    apply(selectionEdit());
  } else if (cursor_ < text_.size()) {
    apply({.removal = Command::Delete, .start = cursor_, .length = nextGrapheme(cursor_) - cursor_});
  }
}

void LineEditModel::deleteWordBackward() {
  // As QLineEdit: select back to the word start, then delete the selection,
  // so that undo brings the word back selected. A selection already there is
  // deleted alone, as in Qt from 6.5 on; Qt 6.4 first moves its caret a word,
  // which can leave no selection and delete one character instead.
  if (hasSelection()) {
    apply(selectionEdit());
    return;
  }
  const qsizetype start = previousWordStart(cursor_);
  if (start < cursor_) {
    apply({.removal = Command::RemoveSelection,
           .start = start,
           .length = cursor_ - start,
           .selectedCursor = start,
           .selectedAnchor = cursor_});
  }
}

void LineEditModel::deleteWordForward() {
  if (hasSelection()) {
    apply(selectionEdit());
    return;
  }
  const qsizetype end = nextWordStart(cursor_);
  if (end > cursor_) {
    apply({.removal = Command::RemoveSelection,
           .start = cursor_,
           .length = end - cursor_,
           .selectedCursor = end,
           .selectedAnchor = cursor_});
  }
}

void LineEditModel::replace(qsizetype position, qsizetype length, QStringView text) {
  const qsizetype size = text_.size();
  const qsizetype start = snapBack(clamp(position));
  // Clamped before adding, so that no sum can overflow.
  qsizetype end = length > size || position > size ? size : clamp(position + std::max<qsizetype>(length, 0));
  if (end > 0 && end < size && IsHighThenLow(text_.at(end - 1), text_.at(end))) ++end;
  end = std::max(end, start);
  // A removal is recorded as the removal of a selection, so that one undo
  // brings back the units and the caret and selection from before.
  apply({.removal = end > start ? Command::RemoveSelection : Command::Separator,
         .start = start,
         .length = end - start,
         .selectedCursor = cursor_,
         .selectedAnchor = anchor_,
         .inserted = text});
}

LineEditModel::Edit LineEditModel::selectionEdit() const noexcept {
  if (!hasSelection()) return {.start = cursor_};
  return {.removal = Command::RemoveSelection,
          .start = selectionStart(),
          .length = selectionEnd() - selectionStart(),
          .selectedCursor = cursor_,
          .selectedAnchor = anchor_};
}

// Every allocation comes first: the removed units, the text's room for the
// inserted ones, then the history's (UndoHistory::prepareEdit). Then the
// removal and the insertion, each reported once the model holds it whole,
// history included.
void LineEditModel::apply(Edit edit) {
  const bool removes = edit.length > 0;
  if (!removes && edit.inserted.isEmpty()) return;
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  const qsizetype start = edit.start;

  QString aliased;  // a view of this very text would move under the edit
  if (text_.holds(edit.inserted)) {
    aliased = edit.inserted.toString();
    edit.inserted = aliased;
  }
  const qsizetype insertedSize = edit.inserted.size();
  Command removal{edit.removal, start, 0, edit.length, {}};
  if (removes) {
    removal.units.reserve(static_cast<std::size_t>(edit.length));
    appendUnits(removal.units, start, edit.length);
  }
  text_.reserve(start, insertedSize - edit.length);  // the removal makes room too
  history_.prepareEdit({.removal = std::move(removal),
                        .insertedSize = insertedSize,
                        .ownStep = edit.ownStep,
                        .selectedCursor = edit.selectedCursor,
                        .selectedAnchor = edit.selectedAnchor});

  // --- Nothing from here on can fail.
  const QStringView removed = history_.commitEdit();
  if (removes) {
    text_.remove(start, edit.length);
    cursor_ = anchor_ = start;
    notifyText(start, removed, {});
  }
  if (insertedSize > 0) {
    text_.insert(start, edit.inserted);  // into the room made above
    history_.commitInsertion();
    cursor_ = anchor_ = start + insertedSize;
    notifyText(start, {}, edit.inserted);
  }
  history_.finishEdit(text_.size());
  text_.releaseSpareRoom();
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::appendUnits(std::u16string& out, qsizetype position, qsizetype length) const {
  const QStringView before = text_.beforeGap();
  const QStringView after = text_.afterGap();
  const qsizetype end = position + length;
  if (position < before.size()) {
    const qsizetype stop = std::min(end, before.size());
    out.append(before.utf16() + position, static_cast<std::size_t>(stop - position));
  }
  if (end > before.size()) {
    const qsizetype from = std::max(position, before.size()) - before.size();
    out.append(after.utf16() + from, static_cast<std::size_t>(end - before.size() - from));
  }
}

// --- undo history ----------------------------------------------------------

bool LineEditModel::isUndoAvailable() const noexcept { return history_.isUndoAvailable(); }

bool LineEditModel::isRedoAvailable() const noexcept { return history_.isRedoAvailable(); }

void LineEditModel::undo() {
  if (isUndoAvailable()) replay(UndoHistory::Direction::kUndo);
}

void LineEditModel::redo() {
  if (isRedoAvailable()) replay(UndoHistory::Direction::kRedo);
}

void LineEditModel::replay(UndoHistory::Direction direction) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  const UndoHistory::Step step = history_.step(direction);
  // Room for the units that come back into the text, and for those that
  // leave it for the history, before anything changes.
  text_.reserve(cursor_, history_.growthOf(step));
  history_.reserveUnits(step);

  anchor_ = cursor_;
  while (Command* command = history_.advance(step)) {
    switch (command->type) {
      case Command::Insert:
      case Command::Remove:
      case Command::Delete:
      case Command::RemoveSelection:
        if (step.takesOut(*command)) {
          appendUnits(command->units, command->position, command->length);
          text_.remove(command->position, command->length);
          history_.unitsTaken(*command);
          cursor_ = anchor_ = command->position;
          notifyText(command->position, command->units, {});
        } else {
          text_.insert(command->position, command->units);
          cursor_ = anchor_ = command->position + (command->type == Command::Delete ? 0 : command->length);
          notifyText(command->position, {}, command->units);
          // Back in the text, the units leave the history.
          history_.unitsReturned(*command);
        }
        break;
      case Command::SetSelection:
        cursor_ = command->position;
        anchor_ = command->anchor;
        break;
      case Command::Separator:
        // A redo stops at the caret it keeps: past the end, or inside a
        // pair, where QLineEdit would leave it. An undo passes it by.
        if (direction == UndoHistory::Direction::kRedo) {
          cursor_ = snapBack(clamp(command->position));
          anchor_ = snapBack(clamp(command->anchor));
        }
        break;
    }
  }
  // Like QLineEdit, undo does not end the step: typing right after it may
  // join the step before.
  history_.trim(text_.size());
  text_.releaseSpareRoom();
  notifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::separate() { history_.separate(); }

// --- boundaries ------------------------------------------------------------

qsizetype LineEditModel::previousGrapheme(qsizetype position) const {
  position = clamp(position);
  if (position == 0) return 0;
  return graphemeAt(position - 1).start;
}

qsizetype LineEditModel::nextGrapheme(qsizetype position) const {
  position = clamp(position);
  if (position == text_.size()) return position;
  return graphemeAt(position).end;
}

// QTextLayout's word moves (SkipWords): a run of separators or of other
// non-space units, and the spaces around it. They look at no more than they
// step over.
qsizetype LineEditModel::previousWordStart(qsizetype position) const {
  qsizetype at = clamp(position);
  while (at > 0 && IsSpace(text_.at(at - 1))) --at;
  if (at > 0 && IsWordSeparator(text_.at(at - 1))) {
    --at;
    while (at > 0 && IsWordSeparator(text_.at(at - 1))) --at;
  } else {
    while (at > 0 && !IsSpace(text_.at(at - 1)) && !IsWordSeparator(text_.at(at - 1))) --at;
  }
  return snapToGrapheme(at, false);
}

qsizetype LineEditModel::nextWordStart(qsizetype position) const {
  const qsizetype size = text_.size();
  qsizetype at = clamp(position);
  if (at == size) return at;
  if (IsWordSeparator(text_.at(at))) {
    ++at;
    while (at < size && IsWordSeparator(text_.at(at))) ++at;
  } else {
    while (at < size && !IsSpace(text_.at(at)) && !IsWordSeparator(text_.at(at))) ++at;
  }
  while (at < size && IsSpace(text_.at(at))) ++at;
  return snapToGrapheme(at, true);
}

LineEditModel::Range LineEditModel::wordAt(qsizetype position) const {
  return segmentAt(position, QTextBoundaryFinder::Word);
}

LineEditModel::Range LineEditModel::graphemeAt(qsizetype position) const {
  return segmentAt(position, QTextBoundaryFinder::Grapheme);
}

// The boundaries just before (or at) and just after `position`, found in a
// copy of the text around it. The window starts where the rules start
// afresh (see freshStartBefore), found by looking back: for words a little,
// and the window is widened when that finds none; for graphemes as far as
// a cluster may reach. It is widened on the side where the answer falls on
// its edge, where the edge itself might be the cause; a grapheme window no
// farther than kClusterReach.
LineEditModel::Range LineEditModel::segmentAt(qsizetype position, QTextBoundaryFinder::BoundaryType type) const {
  const qsizetype size = text_.size();
  position = clamp(position);
  if (size == 0) return {0, 0};
  const bool words = type == QTextBoundaryFinder::Word;
  const qsizetype lookaround = words ? kWordLookaround : 0;
  qsizetype before = boundaryWindow_;
  qsizetype after = boundaryWindow_;
  qsizetype searched = -1;  // where the search for a fresh start began
  qsizetype start = 0;
  bool fresh = false;
  for (;;) {
    const qsizetype wanted = std::max<qsizetype>(0, position - before);
    if (wanted != searched) {
      const qsizetype limit =
          std::min(wanted, std::max<qsizetype>(0, words ? wanted - kSyncReach : position - kClusterReach));
      start = freshStartBefore(wanted, limit, words);
      fresh = start >= 0;
      if (!fresh) start = snapBack(limit);
      searched = wanted;
    }
    qsizetype end = std::min(size, position + after + 1);
    if (end < size && IsHighThenLow(text_.at(end - 1), text_.at(end))) ++end;

    const QString window = text_.mid(start, end - start);
    // Qt 6.4 tailors the characters of no script next to Indic text one
    // code unit at a time, boundaries inside surrogate pairs included:
    // those are passed over.
    auto insidePair = [&window](qsizetype at) {
      return at > 0 && at < window.size() && IsHighThenLow(window[at - 1].unicode(), window[at].unicode());
    };
    QTextBoundaryFinder finder(type, window);
    const qsizetype local = position - start;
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
        fresh || !words || (first > lookaround && HoldsSolidCharacters(window, 0, first, kSolidLookaround, false));
    const bool lastSure =
        end == size || (words ? last < window.size() - lookaround &&
                                    HoldsSolidCharacters(window, last, window.size(), kSolidLookaround, true)
                              : last < window.size() || end - position > kClusterReach);
    if (firstSure && lastSure) return {start + first, start + last};
    if (!firstSure) before *= 2;
    // A grapheme window's left part is fixed: its right part grows to match
    // it at once, so that a long cluster takes two finders, not a dozen.
    if (!lastSure) after = words ? after * 2 : std::max(after * 2, position - start);
  }
}

// A place where the rules start afresh is a boundary whatever comes before
// it, with nothing after it that depends on what does. For graphemes: two
// plain characters, or a control on either side (StartsCluster). For
// words: a plain character after a space. Either way, inside a run of
// regional indicators: the start of a pair, counted from the run's start,
// since one indicator pairs with the next only after an even number of
// them (UAX #29's GB12 and GB13, WB15 and WB16).
qsizetype LineEditModel::freshStartBefore(qsizetype from, qsizetype limit, bool words) const {
  qsizetype at = snapBack(from);
  if (at == 0) return 0;
  CharacterKind character = KindOf(CharacterAt(text_, at));
  while (at > 0 && at >= limit) {
    const qsizetype previous = CharacterBefore(text_, at);
    const CharacterKind before = KindOf(CharacterAt(text_, previous));
    if (before.regional && character.regional) {
      // Back to the run's first indicator, at most kRegionalReach.
      const qsizetype first = RegionalRunStart(text_, at, std::max<qsizetype>(0, at - kRegionalReach));
      if (first >= 2 && IsRegionalPair(text_.at(first - 2), text_.at(first - 1))) {
        // The run starts farther back than that: paired from offsets that
        // are multiples of four (plus one in a run at odd offsets), so that
        // every position in it agrees on the pairs.
        return (at - (at & 1)) % 4 == 0 ? at : at - 2;
      }
      const CharacterKind beforeRun =
          first == 0 ? CharacterKind{} : KindOf(CharacterAt(text_, CharacterBefore(text_, first)));
      qsizetype origin = first;  // where the pairs are counted from
      if (!words && first > 0 && ShiftsRegionalPairs(beforeRun.character)) origin += 2;
      const qsizetype pairStart = (at - origin) % 4 == 0 ? at : at - 2;
      // For words, an indicator before the run with only marks or format
      // characters between (WB4) pairs with the run's first: the run starts
      // there.
      const bool cleanStart = !words || first == 0 || !indicatorThroughIgnorables(first);
      if (pairStart > first && cleanStart) return pairStart;
      at = first;  // the run's own start: what comes before it decides
      if (at == 0) return 0;
      character = KindOf(CharacterAt(text_, at));
      continue;
    }
    const bool fresh = words ? before.character == u' ' && character.plain && !IsSpace(text_.at(at))
                             : StartsCluster(before, character);
    if (fresh) return at;
    at = previous;
    character = before;
  }
  return at == 0 ? 0 : -1;
}

bool LineEditModel::indicatorThroughIgnorables(qsizetype end) const {
  qsizetype at = end;
  // As far as a word search looks back for a fresh start at most; past it,
  // taken as an indicator, so that the search goes on before the run.
  for (int steps = 0; at > 0 && steps < kSyncReach; ++steps) {
    const qsizetype previous = CharacterBefore(text_, at);
    const char32_t character = CharacterAt(text_, previous);
    if (character >= 0x1F1E6 && character <= 0x1F1FF) return true;
    if (!IsWordIgnorable(character)) return false;
    at = previous;
  }
  return at > 0;
}

qsizetype LineEditModel::snapToGrapheme(qsizetype position, bool forward) const {
  if (position == 0 || position == text_.size()) return position;
  const Range cluster = graphemeAt(position);
  if (cluster.start == position) return position;
  return forward ? cluster.end : cluster.start;
}

// --- internals -----------------------------------------------------------

qsizetype LineEditModel::clamp(qsizetype position) const noexcept {
  return std::clamp<qsizetype>(position, 0, text_.size());
}

qsizetype LineEditModel::snapBack(qsizetype position) const noexcept {
  if (position > 0 && position < text_.size() && IsHighThenLow(text_.at(position - 1), text_.at(position))) {
    return position - 1;
  }
  return position;
}

void LineEditModel::moveCursorTo(qsizetype position, bool mark) {
  // Any move of the caret ends the undo step, as in QLineEdit::moveCursor.
  if (position != cursor_) history_.separate();
  if (!mark) anchor_ = position;
  cursor_ = position;
}

void LineEditModel::notifyCursor(qsizetype oldCursor, qsizetype oldAnchor) {
  if ((cursor_ != oldCursor || anchor_ != oldAnchor) && onCursorChanged) onCursorChanged(oldCursor, oldAnchor);
}

void LineEditModel::notifyText(qsizetype position, QStringView removed, QStringView inserted) {
  updateFirstStrong(position, removed.size(), inserted);
  if (onTextChanged) onTextChanged(TextChange{position, removed, inserted});
}

}  // namespace posfilter
