#include "t_edit_accessible.h"

#include <dlfcn.h>

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleWidget>
#include <QDBusConnection>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

#include "line_edit_model.h"
#include "t_edit.h"
#include "text_units.h"

namespace posfilter {

namespace {

// D-Bus strings cannot hold a NUL, so AT-SPI would cut a text at its first
// one. Every text handed to assistive technology shows each NUL as U+2400
// SYMBOL FOR NULL instead, one unit for one, so that offsets stay as they
// are.
QString shown(QString text) { return text.replace(QChar(u'\0'), QChar(u'\u2400')); }

// Qt's bridge reads the accessibility bus on a thread of its own through
// libdbus, which stops reading a connection while more than 63 MiB of the
// messages it has received are still alive, and reads on once they are
// freed. A screen reader's call that large (setTextContents of 66 MB) is
// freed on the window's thread, from where QtDBus cannot switch its socket
// notifier back on ("Socket notifiers cannot be enabled or disabled from
// another thread"), so the program would never read the bus again: no
// call answered, no new client let in. The bridge's connection ("a11y", as
// Qt names it) therefore takes any amount; one message is still no larger
// than the bus carries (128 MiB), and the bus daemon bounds what it queues.
void keepReadingTheBus() {
  // Without a screen reader there is no such connection, and looking it
  // up would start QtDBus's thread for nothing.
  if (!QAccessible::isActive()) {
    return;
  }
  using SetSize = void (*)(void*, long);
  static const auto setMaxReceivedSize =
      reinterpret_cast<SetSize>(dlsym(RTLD_DEFAULT, "dbus_connection_set_max_received_size"));
  const QDBusConnection connection(QStringLiteral("a11y"));
  if (!connection.isConnected()) {
    return;  // not on the accessibility bus yet: called again once it is
  }
  if (setMaxReceivedSize == nullptr || connection.internalPointer() == nullptr) {
    static const bool said = [] {
      std::fputs(
          "posfilter: cannot lift libdbus's bound on the accessibility bus: a screen reader's call "
          "over 63 MiB will cut the program off the bus\n",
          stderr);
      return true;
    }();
    (void)said;
    return;
  }
  setMaxReceivedSize(connection.internalPointer(), LONG_MAX);
}

// Lifts the bound each time Qt's bridge comes onto the bus.
class BusObserver : public QAccessible::ActivationObserver {
 public:
  void accessibilityActiveChanged(bool active) override {
    if (active) {
      keepReadingTheBus();
    }
  }
};

class EditAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
 public:
  explicit EditAccessible(TEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    if (type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  [[nodiscard]] QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) {
      return shown(edit()->text());
    }
    return QAccessibleWidget::text(kind);
  }

  void setText(QAccessible::Text kind, const QString& text) override {
    if (kind == QAccessible::Value) {
      edit()->replace(0, model().size(), text);
      return;
    }
    QAccessibleWidget::setText(kind, text);
  }

  [[nodiscard]] QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.readOnly = false;
    state.selectableText = true;
    return state;
  }

  // --- the text interface ---------------------------------------------------
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    // As QLineEdit's: 0 for a selection that cannot be, -1 for the one
    // there is none of, which Qt's adaptor answers with the caret.
    *startOffset = 0;
    *endOffset = 0;
    if (selectionIndex == 0) {
      *startOffset = offsetOf(edit()->selectionStart());
      *endOffset = offsetOf(edit()->selectionEnd());
    }
  }
  [[nodiscard]] int selectionCount() const override { return model().hasSelection() ? 1 : 0; }
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  void removeSelection(int selectionIndex) override {
    if (selectionIndex == 0) {
      edit()->deselect();
    }
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex == 0) {
      edit()->setSelection(startOffset, qsizetype{endOffset} - startOffset);
    }
  }
  [[nodiscard]] int cursorPosition() const override { return offsetOf(model().cursor()); }
  // As QLineEdit's: a caret before the text goes to its start, one past
  // its end stays where it is.
  void setCursorPosition(int position) override {
    if (position <= model().size()) {
      edit()->setCursorPosition(std::max(position, 0));
    }
  }
  [[nodiscard]] int characterCount() const override { return offsetOf(model().size()); }

  [[nodiscard]] QString text(int startOffset, int endOffset) const override {
    const qsizetype start = clamp(startOffset);
    return shown(model().text().mid(start, std::max<qsizetype>(0, clamp(endOffset) - start)));
  }

  // Characters, words and the line, around the offset; -2 stands for the
  // caret and -1 for the text's end, by the interface's convention.
  [[nodiscard]] QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                     int* endOffset) const override {
    return piece(unitAt(model(), convention(offset), boundary), startOffset, endOffset);
  }
  [[nodiscard]] QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                         int* endOffset) const override {
    return piece(unitBefore(model(), convention(offset), boundary), startOffset, endOffset);
  }
  [[nodiscard]] QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                        int* endOffset) const override {
    return piece(unitAfter(model(), convention(offset), boundary), startOffset, endOffset);
  }

  // Qt's adaptor asks for every offset of a range, however far outside the
  // text it reaches, so an offset outside is answered before anything else.
  [[nodiscard]] QRect characterRect(int offset) const override {
    if (offset < 0 || offset >= model().size()) {
      return {};
    }
    const QRect rect = edit()->characterRect(offset);
    if (rect.isEmpty()) {
      return {};
    }
    return {edit()->mapToGlobal(rect.topLeft()), rect.size()};
  }
  [[nodiscard]] int offsetAtPoint(const QPoint& point) const override {
    return offsetOf(edit()->cursorPositionAt(edit()->mapFromGlobal(point)));
  }
  void scrollToSubstring(int startIndex, int endIndex) override {
    setCursorPosition(endIndex);
    setCursorPosition(startIndex);
  }
  [[nodiscard]] QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = offset;
    *endOffset = offset;
    return {};
  }

  // --- the editable-text interface ---------------------------------------------
  void deleteText(int startOffset, int endOffset) override {
    const qsizetype start = clamp(startOffset);
    edit()->replace(start, std::max<qsizetype>(0, clamp(endOffset) - start), {});
  }
  void insertText(int offset, const QString& text) override { edit()->replace(clamp(offset), 0, text); }
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    const qsizetype start = clamp(startOffset);
    edit()->replace(start, std::max<qsizetype>(0, clamp(endOffset) - start), text);
  }

 private:
  // The factory builds this interface for a TEdit alone.
  [[nodiscard]] TEdit* edit() const { return static_cast<TEdit*>(object()); }
  [[nodiscard]] const LineEditModel& model() const { return edit()->model(); }
  [[nodiscard]] qsizetype clamp(int offset) const { return std::clamp<qsizetype>(offset, 0, model().size()); }
  static int offsetOf(qsizetype position) { return interfaceOffset(position); }

  [[nodiscard]] qsizetype convention(int offset) const {
    if (offset == -2) {
      return model().cursor();
    }
    return offset == -1 ? model().size() : offset;
  }

  [[nodiscard]] QString piece(TextUnit unit, int* startOffset, int* endOffset) const {
    *startOffset = offsetOf(unit.start);
    *endOffset = offsetOf(unit.end);
    const qsizetype start = std::max<qsizetype>(unit.start, 0);
    return unit.end > start ? shown(model().text().mid(start, unit.end - start)) : QString();
  }
};

QAccessibleInterface* editAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(TEdit::staticMetaObject.className()) && object != nullptr && object->isWidgetType()) {
    // No call can reach the field before its interface exists.
    keepReadingTheBus();
    return new EditAccessible(static_cast<TEdit*>(object));
  }
  return nullptr;
}

}  // namespace

void installEditAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(editAccessibleFactory);
    static BusObserver observer;
    QAccessible::installActivationObserver(&observer);
    keepReadingTheBus();
    return true;
  }();
  (void)installed;
}

ChangedSlice trimmed(const TextChange& change) {
  ChangedSlice slice{change.position, change.removed, change.inserted};
  const qsizetype shorter = std::min(slice.removed.size(), slice.inserted.size());
  qsizetype prefix = 0;
  while (prefix < shorter && slice.removed[prefix] == slice.inserted[prefix]) {
    ++prefix;
  }
  // The cuts fall between characters: a pair whose high halves agree and
  // whose low halves differ goes whole with the change.
  if (prefix > 0 && slice.removed[prefix - 1].isHighSurrogate()) {
    --prefix;
  }
  qsizetype suffix = 0;
  while (suffix < shorter - prefix &&
         slice.removed[slice.removed.size() - 1 - suffix] == slice.inserted[slice.inserted.size() - 1 - suffix]) {
    ++suffix;
  }
  if (suffix > 0 && slice.removed[slice.removed.size() - suffix].isLowSurrogate()) {
    --suffix;
  }
  slice.removed = slice.removed.sliced(prefix, slice.removed.size() - prefix - suffix);
  slice.inserted = slice.inserted.sliced(prefix, slice.inserted.size() - prefix - suffix);
  slice.position += prefix;
  return slice;
}

QString announced(UnitsView text) {
  if (text.size() <= kMostAnnounced) {
    return text.toString();
  }
  const qsizetype cut = text[kMostAnnounced - 1].isHighSurrogate() ? kMostAnnounced - 1 : kMostAnnounced;
  return text.first(cut).toString();
}

void notifyTextChanged(TEdit* edit, const TextChange& change) {
  if (!QAccessible::isActive()) {
    return;
  }
  const auto [position, removed, inserted] = trimmed(change);
  const int at = interfaceOffset(position);
  if (removed.isEmpty() && inserted.isEmpty()) {
    return;
  }
  // The field has changed by now. Should the event's copy of the text not
  // fit in memory, the change stands, and only the screen reader's news of
  // it is lost; that is said on the standard error, where raising would
  // report a change that was made as a failure.
  try {
    const int cursor = interfaceOffset(edit->cursorPosition());
    if (removed.isEmpty()) {
      QAccessibleTextInsertEvent event(edit, at, shown(announced(inserted)));
      event.setCursorPosition(cursor);
      QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
      QAccessibleTextRemoveEvent event(edit, at, shown(announced(removed)));
      event.setCursorPosition(cursor);
      QAccessible::updateAccessibility(&event);
    } else {
      QAccessibleTextUpdateEvent event(edit, at, shown(announced(removed)), shown(announced(inserted)));
      event.setCursorPosition(cursor);
      QAccessible::updateAccessibility(&event);
    }
  } catch (const std::bad_alloc&) {
    std::fputs("posfilter: out of memory for telling assistive technology of a change to a field\n", stderr);
  }
}

void notifyCursorChanged(TEdit* edit, qsizetype oldCursor, qsizetype oldAnchor) {
  if (!QAccessible::isActive()) {
    return;
  }
  const LineEditModel& model = edit->model();
  const bool hadSelection = oldCursor != oldAnchor;
  const qsizetype oldStart = std::min(oldCursor, oldAnchor);
  const qsizetype oldEnd = std::max(oldCursor, oldAnchor);
  if (hadSelection || model.hasSelection()) {
    if (!hadSelection || !model.hasSelection() || oldStart != model.selectionStart() ||
        oldEnd != model.selectionEnd()) {
      QAccessibleTextSelectionEvent event(edit, interfaceOffset(edit->selectionStart()),
                                          interfaceOffset(edit->selectionEnd()));
      event.setCursorPosition(interfaceOffset(model.cursor()));
      QAccessible::updateAccessibility(&event);
    }
  }
  // While text is selected the selection's event carries the caret, and
  // QLineEdit sends no other.
  if (oldCursor != model.cursor() && !model.hasSelection()) {
    QAccessibleTextCursorEvent event(edit, interfaceOffset(model.cursor()));
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace posfilter
