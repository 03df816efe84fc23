// The editing model of a single-line edit: its text, caret, selection and
// undo history, with no layout, font or window, so that every editing rule
// can be driven and checked without a display. Positions are UTF-16 offsets,
// as everywhere in Qt; the model never leaves the caret or a selection edge
// inside a surrogate pair, and moves by grapheme cluster and by word.
//
// No operation looks at more of the text than it changes or steps over:
// boundaries are found in a small window around the position, so an edit
// costs the same in a text of ten characters or of a hundred million. A
// grapheme search hands a boundary finder no more than 32K units (see
// kClusterReach in segmenter.cpp), however long a cluster is, and counts the
// flags of a run back over at most a million units (kRegionalReach).
//
// Running out of memory changes nothing: every editing operation makes its
// allocations (the text's room, the units an undo command keeps, the
// history's slots) before it changes anything, so that a std::bad_alloc
// leaves the text, caret, selection and history as they were, with nothing
// reported; the exception goes on to the caller.
#pragma once

#include <QString>
#include <QStringView>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gap_buffer.h"
#include "segmenter.h"
#include "undo_history.h"

namespace posfilter {

// One change of the text: `removed` (what was there) gave way to
// `inserted`, both at `position`. The views stay valid only during the call.
struct TextChange {
  qsizetype position = 0;
  UnitsView removed;
  UnitsView inserted;
};

class LineEditModel {
 public:
  // The history's margin in production (see historyBytes()).
  static constexpr qsizetype kHistoryMargin = qsizetype{64} << 20;
  // The boundary window in production (see Settings::boundaryWindow).
  static constexpr qsizetype kBoundaryWindow = 128;
  // What a model is built with: the production values by default; tests
  // pass small ones to reach the history's bound and the boundary window's
  // widening with short texts.
  struct Settings {
    // The history's bound beyond the text's own bytes (see historyBytes()).
    qsizetype historyMargin = kHistoryMargin;
    // The units looked at on each side of a position before a boundary
    // search widens its window.
    qsizetype boundaryWindow = kBoundaryWindow;
  };

  LineEditModel() noexcept : history_(kHistoryMargin) {}
  // `utf8Conversion`: how long texts are cut up to be converted to and
  // from UTF-8 on several threads.
  explicit LineEditModel(const Settings& settings, const Utf8ConversionSettings& utf8Conversion = {}) noexcept;

  // --- the text ---------------------------------------------------------
  [[nodiscard]] const GapBuffer& text() const noexcept { return text_; }
  [[nodiscard]] qsizetype size() const noexcept { return text_.size(); }

  // Whether the text reads right to left, as QString::isRightToLeft says:
  // its first strong character is right-to-left. QLineEdit swaps Left and
  // Right by it; found once and then kept up to date by every edit, so that
  // asking costs nothing per keystroke (directional isolates are not looked
  // into, unlike QString).
  [[nodiscard]] bool isRightToLeft() const;
  // Whether a strong character stands before `position`: where none does,
  // an input method's preedit there decides the line's direction.
  [[nodiscard]] bool hasStrongBefore(qsizetype position) const;

  // Replaces the whole text as QLineEdit::setText does: the caret goes to
  // the end, nothing is selected, and the undo history is cleared.
  void setText(QStringView text);
  // setText() from UTF-8, decoded straight into the model's buffer; the
  // first strong character is found on the way.
  void setUtf8Text(std::string_view text);
  // setUtf8Text() that keeps the bytes' own buffer as the text when they
  // are ASCII, copying nothing.
  void takeUtf8Text(OwnedUtf8 text);
  // setText() with the text the model holds already, for a caller that
  // knows it is the same without a second copy to compare: the caret, the
  // selection and the history as setText leaves them, and no change of
  // text to tell.
  void setSameText();
  // The text as UTF-8, as QString::toUtf8 gives it.
  [[nodiscard]] std::string utf8Text() const { return text_.toUtf8(utf8Conversion_); }
  // An ASCII text's bytes where the model holds them, which are its UTF-8;
  // none for other text. Valid until the next change.
  [[nodiscard]] std::optional<std::string_view> asciiText() noexcept { return text_.linearAscii(); }

  // --- caret and selection -----------------------------------------------
  [[nodiscard]] qsizetype cursor() const noexcept { return cursor_; }
  // The other end of the selection; equal to cursor() when none.
  [[nodiscard]] qsizetype anchor() const noexcept { return anchor_; }
  [[nodiscard]] bool hasSelection() const noexcept { return cursor_ != anchor_; }
  [[nodiscard]] qsizetype selectionStart() const noexcept;
  [[nodiscard]] qsizetype selectionEnd() const noexcept;
  [[nodiscard]] QString selectedText() const;

  // Moves the caret to `position` (clamped, and moved off the middle of a
  // surrogate pair); with `mark` the anchor stays, extending the selection.
  void moveCursor(qsizetype position, bool mark);
  void setSelection(qsizetype start, qsizetype length);  // negative length selects backwards
  void selectAll();
  void deselect();

  // Left and Right by grapheme cluster. Without `mark`, a selection
  // collapses to its edge on that side, as QLineEdit does.
  void cursorBackward(bool mark);
  void cursorForward(bool mark);
  // Ctrl+Left and Ctrl+Right: to the start of the previous or next word.
  void cursorWordBackward(bool mark);
  void cursorWordForward(bool mark);
  void home(bool mark);
  void end(bool mark);
  // A double-click: selects the word at `position` (without trailing spaces).
  void selectWordAt(qsizetype position);

  // --- editing (each is one undo step unless said otherwise) ---------------
  // Typing and pasting: replaces the selection, if any, with `text`.
  // Consecutive typed insertions merge into one undo step, as in QLineEdit.
  void insert(QStringView text);
  // A paste: insert() as an undo step of its own, as QLineEdit::paste does.
  void paste(QStringView text);
  // Backspace and Delete: remove the selection, or the character before or
  // after the caret (a whole surrogate pair; Backspace removes one code
  // point of a combining sequence, Delete a whole grapheme, as QLineEdit).
  void backspace();
  void del();
  // Ctrl+Backspace and Ctrl+Delete: remove the selection, or up to the
  // previous or next word start (selected first, so undo selects it again).
  void deleteWordBackward();
  void deleteWordForward();
  // Replaces `length` units at `position` with `text`: input-method commits
  // and the accessibility interface's editing. Clamped to the text and
  // widened to whole surrogate pairs; the caret ends after `text`, nothing
  // selected, and one undo brings back the text, caret and selection.
  void replace(qsizetype position, qsizetype length, QStringView text);

  // --- undo history --------------------------------------------------------
  [[nodiscard]] bool isUndoAvailable() const noexcept;
  [[nodiscard]] bool isRedoAvailable() const noexcept;
  void undo();
  void redo();
  // Ends the current undo step, so the next typed text starts a new one.
  void separate();

  // The history is bounded by the text: it holds at most as many bytes as
  // the text itself (two a UTF-16 unit) plus a margin. Counted are the
  // units its commands keep out of the text (what was removed, and what
  // was undone), two bytes each, and 64 bytes a command. Past the bound the
  // oldest undo steps go first, each whole (a step: the commands up to a
  // separator), then the redo steps farthest from the text. The margin is
  // Settings::historyMargin, kHistoryMargin unless the model was built with
  // another.
  [[nodiscard]] qsizetype historyBytes() const noexcept { return history_.bytes(); }

  // --- boundaries, looked up around a position ----------------------------
  [[nodiscard]] qsizetype previousGrapheme(qsizetype position) const;
  [[nodiscard]] qsizetype nextGrapheme(qsizetype position) const;
  [[nodiscard]] qsizetype previousWordStart(qsizetype position) const;
  [[nodiscard]] qsizetype nextWordStart(qsizetype position) const;
  // The word (or run of spaces or punctuation) that holds `position`: start
  // and end, as QTextBoundaryFinder's word segments give them; at the end of
  // the text, the empty range there.
  using Range = Segmenter::Range;
  [[nodiscard]] Range wordAt(qsizetype position) const;
  // The grapheme cluster that begins at or holds `position`.
  [[nodiscard]] Range graphemeAt(qsizetype position) const;

  // --- notifications, for the view and the accessibility interface --------
  // Each is called once the model is consistent again (text, caret and
  // anchor valid); a listener reads the model but must not edit it. An edit
  // reports each slice it changes: replacing a selection reports the
  // removal, then the insertion; setText reports the whole text, and only
  // when it differs.
  std::function<void(const TextChange&)> onTextChanged;
  // Called after every change of caret or anchor, with the old values.
  std::function<void(qsizetype oldCursor, qsizetype oldAnchor)> onCursorChanged;

 private:
  using Command = UndoHistory::Command;

  // One change of the text as the editing operations make it: `length`
  // units removed at `start` as a command of type `removal` (Remove, Delete
  // or RemoveSelection), then `inserted` put there.
  struct Edit {
    Command::Type removal = Command::Separator;  // Separator: nothing removed
    qsizetype start = 0;
    qsizetype length = 0;
    // RemoveSelection: the caret and anchor that undo selects again.
    qsizetype selectedCursor = 0;
    qsizetype selectedAnchor = 0;
    QStringView inserted = {};
    bool ownStep = false;  // a paste: an undo step of its own
  };

  void moveCursorTo(qsizetype position, bool mark);
  void notifyCursor(qsizetype oldCursor, qsizetype oldAnchor);
  void notifyText(qsizetype position, UnitsView removed, UnitsView inserted);
  [[nodiscard]] qsizetype clamp(qsizetype position) const noexcept;
  // Off the middle of a surrogate pair, to its start.
  [[nodiscard]] qsizetype snapBack(qsizetype position) const noexcept;
  // An edit of the selection when there is one.
  [[nodiscard]] Edit selectionEdit() const noexcept;
  // Makes the edit and records it as QLineEdit would: every allocation
  // first, then the changes, which cannot fail.
  void apply(Edit edit);
  // Appends `length` units of the text from `position` to `out`, whose
  // capacity must hold them.
  void appendUnits(std::u16string& out, qsizetype position, qsizetype length) const;
  // One undo or one redo: the history's next step in `direction`, its
  // allocations first, then the text changed command by command.
  void replay(UndoHistory::Direction direction);

  // The first strong character at or after `from`, or size() when none.
  [[nodiscard]] qsizetype findStrong(qsizetype from) const;
  void updateFirstStrong(qsizetype position, qsizetype removed, UnitsView inserted);
  // setUtf8Text() with `assign` filling the buffer and returning where a
  // strong character can first stand.
  void replaceDecoded(const std::function<qsizetype(GapBuffer&)>& assign);

  GapBuffer text_;
  qsizetype cursor_ = 0;
  qsizetype anchor_ = 0;
  UndoHistory history_;
  Segmenter segmenter_{kBoundaryWindow};
  Utf8ConversionSettings utf8Conversion_;
  mutable qsizetype firstStrong_ = -1;  // -1 until asked for; size() when there is none
};

}  // namespace posfilter
