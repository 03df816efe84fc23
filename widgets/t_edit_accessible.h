// What a screen reader sees of a TEdit: an editable text with its name,
// reached through QAccessible's text and editable-text interfaces, and told
// of every change by events that carry only the changed slice.
#pragma once

#include <QStringView>

namespace posfilter {

class TEdit;
struct TextChange;

// Makes QAccessible build our interface for every TEdit. Idempotent.
void InstallEditAccessibility();

// What of a change travels to assistive technology: the change without the
// start and end that the old and new text share, so that setText of a text
// that begins or ends the same sends only the middle.
struct ChangedSlice {
  qsizetype position = 0;
  QStringView removed;
  QStringView inserted;
};
ChangedSlice Trimmed(const TextChange& change);

// Tell assistive technology, when any listens, what changed in `edit`.
void NotifyTextChanged(TEdit* edit, const TextChange& change);
void NotifyCursorChanged(TEdit* edit, qsizetype oldCursor, qsizetype oldAnchor);

}  // namespace posfilter
