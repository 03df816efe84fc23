// What a screen reader sees of a TEdit: an editable text with its name,
// reached through QAccessible's text and editable-text interfaces, and told
// of every change by events that carry only the changed slice.
#pragma once

#include <QStringView>

#include "units_view.h"

namespace posfilter {

class TEdit;
struct TextChange;

// Makes QAccessible build our interface for every TEdit. Idempotent.
void installEditAccessibility();

// What of a change travels to assistive technology: the change without the
// start and end that the old and new text share, so that setText of a text
// that begins or ends the same sends only the middle.
struct ChangedSlice {
  qsizetype position = 0;
  UnitsView removed;
  UnitsView inserted;
};
ChangedSlice trimmed(const TextChange& change);

// The most of a change's text that one event carries: as much as a
// QLineEdit holds by default. Every change is announced at its position; a
// longer text is cut there, between characters, so that no message the
// field sends comes near what the bus or a screen reader's own connection
// takes, whatever the size of the change.
inline constexpr qsizetype kMostAnnounced = 32767;
[[nodiscard]] QString announced(UnitsView text);

// Tell assistive technology, when any listens, what changed in `edit`.
void notifyTextChanged(TEdit* edit, const TextChange& change);
void notifyCursorChanged(TEdit* edit, qsizetype oldCursor, qsizetype oldAnchor);

}  // namespace posfilter
