#include "line_edit_model.h"

#include <QChar>
#include <algorithm>
#include <utility>

namespace posfilter {
namespace {

// How far back, beyond the window, a boundary search looks for a place where
// the rules start afresh; bounds the cost in text without such a place.
constexpr qsizetype kSyncReach = 1024;
// Word rules look up to this many units past a boundary to decide it.
constexpr qsizetype kWordLookaround = 8;

bool IsHighThenLow(char16_t first, char16_t second) {
  return QChar::isHighSurrogate(first) && QChar::isLowSurrogate(second);
}

// A unit that never joins the character before or after it into one
// grapheme cluster: not a mark, format character (ZWJ, variation
// selectors), Hangul jamo or syllable, prepended letter, or half of a pair.
bool IsPlain(char16_t unit) {
  if (QChar::isSurrogate(unit) || unit == u'\r') return false;
  if ((unit >= 0x1100 && unit <= 0x11FF) || (unit >= 0xA960 && unit <= 0xA97F) || (unit >= 0xAC00 && unit <= 0xD7FF)) {
    return false;
  }
  if (unit == 0x0D4E || unit == 0x0E33 || unit == 0x0EB3) return false;
  switch (QChar::category(char32_t{unit})) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
      return false;
    default:
      return true;
  }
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

// --- the text -----------------------------------------------------------

void LineEditModel::setText(QStringView text) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  history_.clear();
  undoState_ = 0;
  separated_ = true;
  const bool changed = !text_.equals(text);
  if (changed) firstStrong_ = -1;  // found again when next asked for
  if (changed && onTextChanged) {
    // The old text stays whole until the listener has seen it; it moves
    // aside rather than being copied.
    GapBuffer old = std::move(text_);
    const QStringView removed = old.linearize();
    text_.assign(text);
    cursor_ = anchor_ = text_.size();
    NotifyText(0, removed, text);
  } else {
    text_.assign(text);
    cursor_ = anchor_ = text_.size();
  }
  NotifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::setUtf8Text(std::string_view text) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  history_.clear();
  undoState_ = 0;
  separated_ = true;
  // The old text moves aside while the new one is decoded, so that the
  // listener sees both; they are compared only once both are whole.
  GapBuffer old = std::move(text_);
  text_.assignUtf8(text);
  cursor_ = anchor_ = text_.size();
  const QStringView inserted = text_.linearize();
  const QStringView removed = old.linearize();
  if (removed != inserted) {
    firstStrong_ = -1;  // found again when next asked for
    NotifyText(0, removed, inserted);
  }
  NotifyCursor(oldCursor, oldAnchor);
}

bool LineEditModel::isRightToLeft() const {
  if (firstStrong_ < 0) firstStrong_ = FindStrong(0);
  if (firstStrong_ >= text_.size()) return false;
  char32_t character = text_.at(firstStrong_);
  if (firstStrong_ + 1 < text_.size() && IsHighThenLow(char16_t(character), text_.at(firstStrong_ + 1))) {
    character = QChar::surrogateToUcs4(char16_t(character), text_.at(firstStrong_ + 1));
  }
  return StrengthOf(character) == Strength::kRightToLeft;
}

qsizetype LineEditModel::FindStrong(qsizetype from) const {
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
void LineEditModel::UpdateFirstStrong(qsizetype position, qsizetype removed, QStringView inserted) {
  if (firstStrong_ < 0 || firstStrong_ < position) return;
  if (firstStrong_ >= position + removed) {
    const qsizetype found = FirstStrong(inserted);
    firstStrong_ = found < inserted.size() ? position + found : firstStrong_ - removed + inserted.size();
  } else {
    firstStrong_ = FindStrong(position);
  }
}

// --- caret and selection -------------------------------------------------

qsizetype LineEditModel::selectionStart() const noexcept { return std::min(cursor_, anchor_); }

qsizetype LineEditModel::selectionEnd() const noexcept { return std::max(cursor_, anchor_); }

QString LineEditModel::selectedText() const { return text_.mid(selectionStart(), selectionEnd() - selectionStart()); }

void LineEditModel::moveCursor(qsizetype position, bool mark) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  MoveCursorTo(SnapBack(Clamp(position)), mark);
  NotifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::setSelection(qsizetype start, qsizetype length) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  start = SnapBack(Clamp(start));
  length = std::clamp<qsizetype>(length, -text_.size(), text_.size());  // so that start + length cannot overflow
  const qsizetype other = SnapBack(Clamp(start + length));
  // As QLineEdit::setSelection: the caret goes to the edge that `length`
  // points to. Unlike it, a moved caret ends the undo step, as every other
  // caret move does.
  if (other != cursor_) separated_ = true;
  anchor_ = start;
  cursor_ = other;
  NotifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::selectAll() {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  // As QLineEdit, which puts the caret at 0 and then moves it to the end:
  // that move ends the undo step, unless the text is empty.
  anchor_ = 0;
  cursor_ = text_.size();
  if (cursor_ > 0) separated_ = true;
  NotifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::deselect() {
  const qsizetype oldAnchor = anchor_;
  anchor_ = cursor_;
  NotifyCursor(cursor_, oldAnchor);
}

void LineEditModel::cursorBackward(bool mark) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  if (!mark && hasSelection()) {
    MoveCursorTo(selectionStart(), false);
  } else {
    MoveCursorTo(previousGrapheme(cursor_), mark);
  }
  NotifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::cursorForward(bool mark) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  if (!mark && hasSelection()) {
    MoveCursorTo(selectionEnd(), false);
  } else {
    MoveCursorTo(nextGrapheme(cursor_), mark);
  }
  NotifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::cursorWordBackward(bool mark) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  // From the caret, not from the selection's edge, as QLineEdit does.
  MoveCursorTo(previousWordStart(cursor_), mark);
  NotifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::cursorWordForward(bool mark) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  MoveCursorTo(nextWordStart(cursor_), mark);
  NotifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::home(bool mark) { moveCursor(0, mark); }

void LineEditModel::end(bool mark) { moveCursor(text_.size(), mark); }

void LineEditModel::selectWordAt(qsizetype position) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  position = Clamp(position);
  // QLineEdit's rule: back from just after the position to a word start,
  // then forward to the next one, less the spaces before it.
  const qsizetype next = std::min(position + 1, text_.size());
  const qsizetype start = previousWordStart(next);
  MoveCursorTo(start, false);
  qsizetype end = nextWordStart(start);
  while (end > position && IsSpace(text_.at(end - 1))) --end;
  MoveCursorTo(end, true);
  NotifyCursor(oldCursor, oldAnchor);
}

// --- editing -------------------------------------------------------------

void LineEditModel::insert(QStringView text) {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  RemoveSelectedText();
  InternalInsert(text);
  NotifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::paste(QStringView text) {
  if (text.isEmpty() && !hasSelection()) return;
  separate();
  insert(text);
  separate();
}

void LineEditModel::backspace() {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  if (hasSelection()) {
    RemoveSelectedText();
  } else if (cursor_ > 0) {
    // One code point: both halves of a pair, one mark of a combining
    // sequence, so that a mistyped accent can be taken back alone.
    qsizetype start = cursor_ - 1;
    if (start > 0 && IsHighThenLow(text_.at(start - 1), text_.at(start))) --start;
    RemoveRun(Command::Remove, start, cursor_ - start, start);
  }
  NotifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::del() {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  if (hasSelection()) {
    RemoveSelectedText();
  } else if (cursor_ < text_.size()) {
    RemoveRun(Command::Delete, cursor_, nextGrapheme(cursor_) - cursor_, cursor_);
  }
  NotifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::deleteWordBackward() {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  // As QLineEdit: select back to the word start, then delete the selection,
  // so that undo brings the word back selected. A selection already there is
  // deleted alone, as in Qt from 6.5 on; Qt 6.4 first moves its caret a word,
  // which can leave no selection and delete one character instead.
  if (!hasSelection()) MoveCursorTo(previousWordStart(cursor_), true);
  RemoveSelectedText();
  NotifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::deleteWordForward() {
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  if (!hasSelection()) MoveCursorTo(nextWordStart(cursor_), true);
  RemoveSelectedText();
  NotifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::replace(qsizetype position, qsizetype length, QStringView text) {
  const qsizetype size = text_.size();
  const qsizetype start = SnapBack(Clamp(position));
  // Clamped before adding, so that no sum can overflow.
  qsizetype end = length > size || position > size ? size : Clamp(position + std::max<qsizetype>(length, 0));
  if (end > 0 && end < size && IsHighThenLow(text_.at(end - 1), text_.at(end))) ++end;
  end = std::max(end, start);
  if (end == start && text.isEmpty()) return;
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  if (end > start) {
    // Recorded as the removal of a selection, so that one undo brings back
    // the units and the caret and selection from before.
    separated_ = true;
    AddCommand({Command::SetSelection, cursor_, anchor_, 0, {}});
    RemoveRun(Command::RemoveSelection, start, end - start, start);
  } else {
    cursor_ = anchor_ = start;
  }
  InternalInsert(text);
  NotifyCursor(oldCursor, oldAnchor);
}

// --- undo history ----------------------------------------------------------

bool LineEditModel::isUndoAvailable() const noexcept { return undoState_ > 0; }

bool LineEditModel::isRedoAvailable() const noexcept { return undoState_ < history_.size(); }

void LineEditModel::undo() {
  if (!isUndoAvailable()) return;
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  anchor_ = cursor_;
  while (undoState_ > 0) {
    Command& command = history_[--undoState_];
    switch (command.type) {
      case Command::Insert: {
        QString removed = text_.mid(command.position, command.length);
        text_.remove(command.position, command.length);
        cursor_ = anchor_ = command.position;
        command.text = removed;
        NotifyText(command.position, removed, {});
        break;
      }
      case Command::SetSelection:
        cursor_ = command.position;
        anchor_ = command.anchor;
        break;
      case Command::Remove:
      case Command::RemoveSelection:
        text_.insert(command.position, command.text);
        cursor_ = anchor_ = command.position + command.text.size();
        NotifyText(command.position, {}, command.text);
        break;
      case Command::Delete:
        text_.insert(command.position, command.text);
        cursor_ = anchor_ = command.position;
        NotifyText(command.position, {}, command.text);
        break;
      case Command::Separator:
        continue;
    }
    // QLineEdit's grouping: a run of one kind of typing or deleting is one
    // step, and a selection's removal goes with what replaced it.
    if (undoState_ > 0) {
      const Command::Type type = command.type;
      const Command::Type next = history_[undoState_ - 1].type;
      if (next != type && next < Command::RemoveSelection &&
          (type < Command::RemoveSelection || next == Command::Separator)) {
        break;
      }
    }
  }
  // Like QLineEdit, undo does not end the step: typing right after it may
  // join the step before.
  NotifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::redo() {
  if (!isRedoAvailable()) return;
  const qsizetype oldCursor = cursor_;
  const qsizetype oldAnchor = anchor_;
  anchor_ = cursor_;
  while (undoState_ < history_.size()) {
    Command& command = history_[undoState_++];
    switch (command.type) {
      case Command::Insert: {
        text_.insert(command.position, command.text);
        cursor_ = anchor_ = command.position + command.length;
        const QString inserted = std::exchange(command.text, QString());
        NotifyText(command.position, {}, inserted);
        break;
      }
      case Command::Remove:
      case Command::Delete:
      case Command::RemoveSelection:
        text_.remove(command.position, command.text.size());
        cursor_ = anchor_ = command.position;
        NotifyText(command.position, command.text, {});
        break;
      case Command::SetSelection:
        cursor_ = command.position;
        anchor_ = command.anchor;
        break;
      case Command::Separator:
        // Past the end, or inside a pair, where QLineEdit would leave it.
        cursor_ = SnapBack(Clamp(command.position));
        anchor_ = SnapBack(Clamp(command.anchor));
        break;
    }
    if (undoState_ < history_.size()) {
      const Command::Type type = command.type;
      const Command::Type next = history_[undoState_].type;
      if (next != type && type < Command::RemoveSelection && next != Command::Separator &&
          (next < Command::RemoveSelection || type == Command::Separator)) {
        break;
      }
    }
  }
  NotifyCursor(oldCursor, oldAnchor);
}

void LineEditModel::separate() { separated_ = true; }

// --- boundaries ------------------------------------------------------------

qsizetype LineEditModel::previousGrapheme(qsizetype position) const {
  position = Clamp(position);
  if (position == 0) return 0;
  return graphemeAt(position - 1).start;
}

qsizetype LineEditModel::nextGrapheme(qsizetype position) const {
  position = Clamp(position);
  if (position == text_.size()) return position;
  return graphemeAt(position).end;
}

// QTextLayout's word moves (SkipWords): a run of separators or of other
// non-space units, and the spaces around it. They look at no more than they
// step over.
qsizetype LineEditModel::previousWordStart(qsizetype position) const {
  qsizetype at = Clamp(position);
  while (at > 0 && IsSpace(text_.at(at - 1))) --at;
  if (at > 0 && IsWordSeparator(text_.at(at - 1))) {
    --at;
    while (at > 0 && IsWordSeparator(text_.at(at - 1))) --at;
  } else {
    while (at > 0 && !IsSpace(text_.at(at - 1)) && !IsWordSeparator(text_.at(at - 1))) --at;
  }
  return SnapToGrapheme(at, false);
}

qsizetype LineEditModel::nextWordStart(qsizetype position) const {
  const qsizetype size = text_.size();
  qsizetype at = Clamp(position);
  if (at == size) return at;
  if (IsWordSeparator(text_.at(at))) {
    ++at;
    while (at < size && IsWordSeparator(text_.at(at))) ++at;
  } else {
    while (at < size && !IsSpace(text_.at(at)) && !IsWordSeparator(text_.at(at))) ++at;
  }
  while (at < size && IsSpace(text_.at(at))) ++at;
  return SnapToGrapheme(at, true);
}

LineEditModel::Range LineEditModel::wordAt(qsizetype position) const {
  return SegmentAt(position, QTextBoundaryFinder::Word);
}

LineEditModel::Range LineEditModel::graphemeAt(qsizetype position) const {
  return SegmentAt(position, QTextBoundaryFinder::Grapheme);
}

// The boundaries just before (or at) and just after `position`, found in a
// copy of the text around it. The window starts where the rules start
// afresh (a plain unit after a plain one for graphemes, after a space for
// words), found by looking back a little; it is widened on the side where
// the answer falls on its edge, where the edge itself might be the cause.
LineEditModel::Range LineEditModel::SegmentAt(qsizetype position, QTextBoundaryFinder::BoundaryType type) const {
  const qsizetype size = text_.size();
  position = Clamp(position);
  if (size == 0) return {0, 0};
  const bool words = type == QTextBoundaryFinder::Word;
  const qsizetype lookaround = words ? kWordLookaround : 0;
  auto isFreshStart = [&](qsizetype at) {
    if (at == 0) return true;
    const char16_t before = text_.at(at - 1);
    const char16_t unit = text_.at(at);
    return words ? before == u' ' && !IsSpace(unit) && IsPlain(unit) : IsPlain(before) && IsPlain(unit);
  };
  qsizetype before = boundaryWindow_;
  qsizetype after = boundaryWindow_;
  for (;;) {
    qsizetype start = std::max<qsizetype>(0, position - before);
    const qsizetype reach = std::max<qsizetype>(0, start - kSyncReach);
    bool fresh = false;
    for (qsizetype at = start; at >= reach && at < size; --at) {
      if (isFreshStart(at)) {
        start = at;
        fresh = true;
        break;
      }
    }
    if (!fresh) {
      start = reach;
      if (start > 0 && start < size && IsHighThenLow(text_.at(start - 1), text_.at(start))) --start;
      fresh = start == 0;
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

    const bool firstSure = fresh ? first >= 0 : first > lookaround;
    const bool lastSure = end == size || last < window.size() - lookaround;
    if (firstSure && lastSure) return {start + first, start + last};
    if (!firstSure) before *= 2;
    if (!lastSure) after *= 2;
  }
}

qsizetype LineEditModel::SnapToGrapheme(qsizetype position, bool forward) const {
  if (position == 0 || position == text_.size()) return position;
  const Range cluster = graphemeAt(position);
  if (cluster.start == position) return position;
  return forward ? cluster.end : cluster.start;
}

// --- internals -----------------------------------------------------------

qsizetype LineEditModel::Clamp(qsizetype position) const noexcept {
  return std::clamp<qsizetype>(position, 0, text_.size());
}

qsizetype LineEditModel::SnapBack(qsizetype position) const noexcept {
  if (position > 0 && position < text_.size() && IsHighThenLow(text_.at(position - 1), text_.at(position))) {
    return position - 1;
  }
  return position;
}

void LineEditModel::MoveCursorTo(qsizetype position, bool mark) {
  // Any move of the caret ends the undo step, as in QLineEdit::moveCursor.
  if (position != cursor_) separated_ = true;
  if (!mark) anchor_ = position;
  cursor_ = position;
}

void LineEditModel::NotifyCursor(qsizetype oldCursor, qsizetype oldAnchor) {
  if ((cursor_ != oldCursor || anchor_ != oldAnchor) && onCursorChanged) onCursorChanged(oldCursor, oldAnchor);
}

void LineEditModel::NotifyText(qsizetype position, QStringView removed, QStringView inserted) {
  UpdateFirstStrong(position, removed.size(), inserted);
  if (onTextChanged) onTextChanged(TextChange{position, removed, inserted});
}

void LineEditModel::RemoveSelectedText() {
  if (!hasSelection()) return;
  separated_ = true;
  AddCommand({Command::SetSelection, cursor_, anchor_, 0, {}});
  const qsizetype start = selectionStart();
  RemoveRun(Command::RemoveSelection, start, selectionEnd() - start, start);
}

void LineEditModel::InternalInsert(QStringView text) {
  if (text.isEmpty()) return;
  const qsizetype position = cursor_;
  AddCommand({Command::Insert, position, 0, text.size(), {}});
  text_.insert(position, text);
  cursor_ = anchor_ = position + text.size();
  NotifyText(position, {}, text);
}

void LineEditModel::RemoveRun(Command::Type type, qsizetype position, qsizetype length, qsizetype newCursor) {
  if (length <= 0) return;
  const QString removed = text_.mid(position, length);
  AddCommand({type, position, 0, 0, removed});
  text_.remove(position, length);
  cursor_ = anchor_ = newCursor;
  NotifyText(position, removed, {});
}

// Adds a command as QLineEdit does, with a separator first when the step
// was ended. Runs of typing and deleting at one place share one command, so
// the history grows with the edits, not with the units they touch.
void LineEditModel::AddCommand(Command command) {
  history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(undoState_), history_.end());
  if (separated_ && !history_.empty() && history_.back().type != Command::Separator) {
    // The caret that a redo stops at, as QLineEdit records it: where its
    // caret stands while it records the first unit of the edit (past that
    // unit when typing, before it when deleting backwards).
    qsizetype caret = cursor_;
    qsizetype anchor = anchor_;
    if (command.type == Command::Insert) caret = anchor = command.position + 1;
    if (command.type == Command::Remove) caret = anchor = command.position + command.text.size() - 1;
    if (command.type == Command::Delete) caret = anchor = command.position;
    history_.push_back({Command::Separator, caret, anchor, 0, {}});
  } else if (!separated_ && !history_.empty()) {
    Command& last = history_.back();
    constexpr qsizetype kMergeLimit = 4096;  // prepending is a copy: keep it short
    if (last.type == command.type) {
      if (command.type == Command::Insert && command.position == last.position + last.length) {
        last.length += command.length;
        undoState_ = history_.size();
        return;
      }
      if (command.type == Command::Delete && command.position == last.position) {
        last.text += command.text;
        undoState_ = history_.size();
        return;
      }
      if (command.type == Command::Remove && command.position + command.text.size() == last.position &&
          last.text.size() < kMergeLimit) {
        last.text.prepend(command.text);
        last.position = command.position;
        undoState_ = history_.size();
        return;
      }
    }
  }
  separated_ = false;
  history_.push_back(std::move(command));
  undoState_ = history_.size();
}

}  // namespace posfilter
