// Our line edit under Qt's offscreen platform: key and mouse sequences,
// editing at the start, middle and end of a long text and at the edges of
// what is seen, the caret and scroll against QLineEdit's, wide and mixed
// text, the context menu, dropping text, and what a screen reader sees.
#include "t_edit.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStyleHints>
#include <QTextCharFormat>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

#include "line_edit_key_map.h"
#include "primary_selection.h"
#include "t_edit_accessible.h"

using posfilter::TEdit;

namespace {

constexpr qsizetype kMegabyte = 1'000'000;

// "1 2 3 ..." cut to `length` units: the kind of text a user pastes.
QString Numbers(qsizetype length) {
  QString text;
  text.reserve(length + 16);
  for (int n = 1; text.size() < length; ++n) {
    text += QString::number(n % 1000) + u' ';
  }
  text.truncate(length);
  return text;
}

void Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QTest::sendKeyEvent(QTest::Click, widget, key, text, modifiers);
}

// A field of the main window's size and font, shown and focused.
struct Field {
  Field() {
    window.resize(200, 60);
    window.setFont(QFont("MS Sans Serif", 8));
    edit = new TEdit(&window);
    edit->setGeometry(32, 16, 121, 21);
    window.show();
    edit->setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
  }
  QWidget window;
  TEdit* edit = nullptr;
};

// QLineEdit, with where it draws its caret in view.
class ReferenceEdit : public QLineEdit {
 public:
  using QLineEdit::cursorRect;
  using QLineEdit::QLineEdit;
};

bool SplitsSurrogatePair(const QString& text, qsizetype position) {
  return position > 0 && position < text.size() && text.at(position - 1).isHighSurrogate() &&
         text.at(position).isLowSurrogate();
}

bool HasLoneSurrogate(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i).isHighSurrogate() && (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())) {
      return true;
    }
    if (text.at(i).isLowSurrogate() && (i == 0 || !text.at(i - 1).isHighSurrogate())) {
      return true;
    }
  }
  return false;
}

// What a field's signals told, in order, one line a signal, as QLineEdit's
// and ours both tell it.
template <typename Edit>
void RecordSignals(Edit* edit, QStringList* log) {
  QObject::connect(edit, &Edit::textChanged, edit, [log](const QString& text) { *log << "textChanged " + text; });
  QObject::connect(edit, &Edit::textEdited, edit, [log](const QString& text) { *log << "textEdited " + text; });
  QObject::connect(edit, &Edit::cursorPositionChanged, edit, [log](int oldPos, int newPos) {
    *log << QStringLiteral("cursorPositionChanged %1 %2").arg(oldPos).arg(newPos);
  });
  QObject::connect(edit, &Edit::selectionChanged, edit, [log] { *log << "selectionChanged"; });
  QObject::connect(edit, &Edit::returnPressed, edit, [log] { *log << "returnPressed"; });
  QObject::connect(edit, &Edit::editingFinished, edit, [log] { *log << "editingFinished"; });
}

// Where a field stands after a row: its text, caret, selection and flag.
template <typename Edit>
QString Describe(const Edit* edit) {
  return QStringList{edit->text(), QString::number(edit->cursorPosition()), QString::number(edit->selectionStart()),
                     QString::number(edit->selectionLength()), edit->isModified() ? "modified" : "unmodified"}
      .join(u'|');
}

// Our field and a QLineEdit side by side in one window, with a third field
// to take the focus away from them.
struct Pair {
  Pair() {
    window.resize(400, 120);
    ours = new TEdit(&window);
    ours->setGeometry(10, 10, 121, 21);
    theirs = new QLineEdit(&window);
    theirs->setGeometry(10, 40, 121, 21);
    other = new QLineEdit(&window);
    other->setGeometry(10, 70, 121, 21);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
  }
  QWidget window;
  TEdit* ours = nullptr;
  QLineEdit* theirs = nullptr;
  QLineEdit* other = nullptr;
};

// One step on either field: a generic lambda given a TEdit* or QLineEdit*
// and the field that takes the focus away.
struct BothSteps {
  template <typename Steps>
  explicit BothSteps(Steps steps)
      : ours([steps](TEdit* edit, QWidget* other) { steps(edit, other); }),
        theirs([steps](QLineEdit* edit, QWidget* other) { steps(edit, other); }) {}
  std::function<void(TEdit*, QWidget*)> ours;
  std::function<void(QLineEdit*, QWidget*)> theirs;
};

}  // namespace

Q_DECLARE_METATYPE(std::shared_ptr<BothSteps>)

class LineEditTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row starts from its text with the caret where it says, runs its
  // steps and wants the text, caret and selection it names.
  void sequences() {
    struct Row {
      const char* name;
      QString text;
      qsizetype cursor;
      std::function<void(TEdit*)> steps;
      QString expected;
      qsizetype expectedCursor;
      qsizetype selectionStart;  // -1: nothing selected
      qsizetype selectionLength;
    };
    const auto keys = [](const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>& strokes) {
      return [strokes](TEdit* edit) {
        for (const auto& [key, modifiers] : strokes) {
          Key(edit, key, modifiers);
        }
      };
    };
    const auto none = Qt::NoModifier;
    const auto shift = Qt::ShiftModifier;
    const auto ctrl = Qt::ControlModifier;
    const std::vector<Row> rows = {
        {"left and right", "12 34", 5, keys({{Qt::Key_Left, none}, {Qt::Key_Left, none}, {Qt::Key_Right, none}}),
         "12 34", 4, -1, 0},
        {"shift+left selects", "12 34", 5, keys({{Qt::Key_Left, shift}, {Qt::Key_Left, shift}}), "12 34", 3, 3, 2},
        {"left collapses a selection to its start (or goes on from the caret: Windows keys)", "12 34", 5,
         keys({{Qt::Key_Left, shift}, {Qt::Key_Left, shift}, {Qt::Key_Left, none}}), "12 34",
         posfilter::arrowsCollapseSelection() ? 3 : 2, -1, 0},
        {"right collapses a selection to its end (or goes on from the caret: Windows keys)", "12 34", 0,
         keys({{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, none}}), "12 34",
         posfilter::arrowsCollapseSelection() ? 2 : 3, -1, 0},
        {"home and end", "12 34", 2, keys({{Qt::Key_Home, none}}), "12 34", 0, -1, 0},
        {"shift+home selects to the start", "12 34", 4, keys({{Qt::Key_Home, shift}}), "12 34", 0, 0, 4},
        {"shift+end selects to the end", "12 34", 1, keys({{Qt::Key_End, shift}}), "12 34", 5, 1, 4},
        {"ctrl+left by word", "12 34 56", 8, keys({{Qt::Key_Left, ctrl}}), "12 34 56", 6, -1, 0},
        {"ctrl+left twice", "12 34 56", 8, keys({{Qt::Key_Left, ctrl}, {Qt::Key_Left, ctrl}}), "12 34 56", 3, -1, 0},
        {"ctrl+right by word", "12 34 56", 0, keys({{Qt::Key_Right, ctrl}}), "12 34 56", 3, -1, 0},
        {"ctrl+shift+right selects a word", "12 34 56", 0, keys({{Qt::Key_Right, ctrl | shift}}), "12 34 56", 3, 0, 3},
        {"backspace", "12 34", 5, keys({{Qt::Key_Backspace, none}}), "12 3", 4, -1, 0},
        {"delete", "12 34", 0, keys({{Qt::Key_Delete, none}}), "2 34", 0, -1, 0},
        {"delete at the end does nothing", "12", 2, keys({{Qt::Key_Delete, none}}), "12", 2, -1, 0},
        {"backspace at the start does nothing", "12", 0, keys({{Qt::Key_Backspace, none}}), "12", 0, -1, 0},
        {"backspace removes a selection", "12 34", 5,
         keys({{Qt::Key_Left, shift}, {Qt::Key_Left, shift}, {Qt::Key_Backspace, none}}), "12 ", 3, -1, 0},
        {"ctrl+backspace deletes a word", "12 34 56", 8, keys({{Qt::Key_Backspace, ctrl}}), "12 34 ", 6, -1, 0},
        {"ctrl+delete deletes a word", "12 34 56", 0, keys({{Qt::Key_Delete, ctrl}}), "34 56", 0, -1, 0},
        {"typing replaces a selection", "12 34", 5,
         [](TEdit* edit) {
           Key(edit, Qt::Key_Home, Qt::ShiftModifier);
           Key(edit, Qt::Key_7, Qt::NoModifier, "7");
         },
         "7", 1, -1, 0},
        {"shift+delete cuts", "12 34", 5,
         [](TEdit* edit) {
           Key(edit, Qt::Key_Left, Qt::ShiftModifier);
           Key(edit, Qt::Key_Delete, Qt::ShiftModifier);
         },
         "12 3", 4, -1, 0},
        {"cut then shift+insert pastes it back at the start", "12 34", 5,
         [](TEdit* edit) {
           Key(edit, Qt::Key_Left, Qt::ShiftModifier);
           Key(edit, Qt::Key_Delete, Qt::ShiftModifier);
           Key(edit, Qt::Key_Home);
           Key(edit, Qt::Key_Insert, Qt::ShiftModifier);
         },
         "412 3", 1, -1, 0},
        {"undo and redo through the menu's slots", "12", 2,
         [](TEdit* edit) {
           Key(edit, Qt::Key_3, Qt::NoModifier, "3");
           Key(edit, Qt::Key_4, Qt::NoModifier, "4");
           edit->undo();
           edit->redo();
           edit->undo();
         },
         "12", 2, -1, 0},
        {"click places the caret", "12 34", 0,
         [](TEdit* edit) { QTest::mouseClick(edit, Qt::LeftButton, {}, edit->characterRect(3).topLeft()); }, "12 34", 3,
         -1, 0},
        {"shift+click extends the selection", "12 34", 1,
         [](TEdit* edit) {
           QTest::mouseClick(edit, Qt::LeftButton, Qt::ShiftModifier, edit->characterRect(4).topLeft());
         },
         "12 34", 4, 1, 3},
        {"dragging selects", "12 34", 0,
         [](TEdit* edit) {
           QTest::mousePress(edit, Qt::LeftButton, {}, edit->characterRect(1).topLeft());
           QTest::mouseMove(edit, edit->characterRect(4).topLeft());
           QTest::mouseRelease(edit, Qt::LeftButton, {}, edit->characterRect(4).topLeft());
         },
         "12 34", 4, 1, 3},
        {"double-click selects a word", "12 345 6", 0,
         [](TEdit* edit) { QTest::mouseDClick(edit, Qt::LeftButton, {}, edit->characterRect(4).center()); }, "12 345 6",
         6, 3, 3},
    };
    for (const Row& row : rows) {
      Field field;
      field.edit->setText(row.text);
      field.edit->setCursorPosition(row.cursor);
      row.steps(field.edit);
      const QByteArray name = row.name;
      QVERIFY2(field.edit->text() == row.expected, name + ": text " + field.edit->text().toUtf8());
      QVERIFY2(field.edit->cursorPosition() == row.expectedCursor,
               name + ": caret at " + QByteArray::number(field.edit->cursorPosition()));
      QVERIFY2(field.edit->selectionStart() == row.selectionStart,
               name + ": selection starts at " + QByteArray::number(field.edit->selectionStart()));
      if (row.selectionStart >= 0) {
        QVERIFY2(field.edit->selectedText().size() == row.selectionLength,
                 name + ": selected " + field.edit->selectedText().toUtf8());
      }
    }
  }

  // Where the caret is drawn after each step, against QLineEdit doing the
  // same: the scroll must follow the caret as QLineEdit's does, on a text
  // laid out whole and on one laid out only around what is seen.
  void caretAndScrollAsQLineEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << Numbers(12);
    QTest::newRow("laid out whole") << Numbers(3000);
    QTest::newRow("laid out in part") << Numbers(20000);
    QTest::newRow("right to left, short") << QString::fromUtf8("\u0627\u0644\u0623 12 \u0631\u0642");
    QTest::newRow("right to left, laid out whole") << QString::fromUtf8("\u0627\u0644\u0623\u0631 ").repeated(300);
    QTest::newRow("right to left, laid out in part") << QString::fromUtf8("\u05d0\u05d1\u05d2 ").repeated(2500);
  }

  void caretAndScrollAsQLineEdit() {
    QFETCH(QString, text);
    Field field;
    ReferenceEdit reference(&field.window);
    reference.setMaxLength(std::numeric_limits<int>::max());
    reference.setGeometry(32, 40, 121, 21);
    reference.show();
    struct Step {
      const char* name;
      std::function<void(QWidget*)> act;
    };
    const std::vector<Step> steps = {
        {"setText", [&](QWidget*) {}},
        {"typed at the end", [](QWidget* w) { Key(w, Qt::Key_5, Qt::NoModifier, "5"); }},
        {"home", [](QWidget* w) { Key(w, Qt::Key_Home); }},
        {"right past the edge",
         [](QWidget* w) {
           for (int i = 0; i < 40; ++i) {
             Key(w, Qt::Key_Right);
           }
         }},
        {"left back inside", [](QWidget* w) { Key(w, Qt::Key_Left); }},
        {"end", [](QWidget* w) { Key(w, Qt::Key_End); }},
        {"left past the edge",
         [](QWidget* w) {
           for (int i = 0; i < 40; ++i) {
             Key(w, Qt::Key_Left);
           }
         }},
        {"backspace", [](QWidget* w) { Key(w, Qt::Key_Backspace); }},
        {"end then backspaces",
         [](QWidget* w) {
           Key(w, Qt::Key_End);
           for (int i = 0; i < 5; ++i) {
             Key(w, Qt::Key_Backspace);
           }
         }},
    };
    field.edit->setText(text);
    reference.setText(text);
    for (const Step& step : steps) {
      step.act(field.edit);
      step.act(&reference);
      field.edit->repaint();
      reference.repaint();  // QLineEdit scrolls when it paints
      QCOMPARE(field.edit->cursorPosition(), qsizetype{reference.cursorPosition()});
      const int ours = field.edit->cursorRect().x();
      const int theirs = reference.cursorRect().x();
      QVERIFY2(std::abs(ours - theirs) <= 1, QByteArray(step.name) + ": caret drawn at x " + QByteArray::number(ours) +
                                                 ", QLineEdit's at " + QByteArray::number(theirs));
    }
  }

  // Editing at the start, in the middle and at the end of a 1 MB text, and
  // clicks at the edges of what is seen.
  void longText_data() {
    QTest::addColumn<qsizetype>("position");
    QTest::newRow("start") << qsizetype{0};
    QTest::newRow("middle") << kMegabyte / 2;
    QTest::newRow("end") << kMegabyte;
  }

  void longText() {
    QFETCH(qsizetype, position);
    Field field;
    QString text = Numbers(kMegabyte);
    field.edit->setText(text);
    QCOMPARE(field.edit->cursorPosition(), kMegabyte);
    field.edit->setCursorPosition(position);
    Key(field.edit, Qt::Key_7, Qt::NoModifier, "7");
    text.insert(position, u'7');
    QCOMPARE(field.edit->cursorPosition(), position + 1);
    Key(field.edit, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(field.edit->selectedText(), QString("7"));
    Key(field.edit, Qt::Key_Delete);
    text.remove(position, 1);
    QCOMPARE(field.edit->length(), text.size());
    QVERIFY(field.edit->text() == text);
    field.edit->repaint();

    // The caret is seen, and a click at either edge of the line lands on
    // the characters seen there.
    const QRect caret = field.edit->cursorRect();
    QVERIFY2(field.edit->rect().intersects(caret), "the caret is out of view");
    const QRect line = field.edit->rect().adjusted(4, 0, -4, 0);
    const qsizetype atLeft = field.edit->cursorPositionAt(QPoint(line.left(), 10));
    const qsizetype atRight = field.edit->cursorPositionAt(QPoint(line.right(), 10));
    QVERIFY(atLeft <= position && position <= atRight);
    QVERIFY2(atRight - atLeft < 60, "the edges should be a field's width apart");
    QTest::mouseClick(field.edit, Qt::LeftButton, {}, QPoint(line.right(), 10));
    QCOMPARE(field.edit->cursorPosition(), atRight);
    QTest::mouseClick(field.edit, Qt::LeftButton, {}, QPoint(line.left(), 10));
    QCOMPARE(field.edit->cursorPosition(), atLeft);

    // Selecting to either end of the text, and the selection's text.
    Key(field.edit, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(field.edit->selectedText().size(), text.size() - atLeft);
    Key(field.edit, Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(field.edit->selectionStart(), atLeft > 0 ? qsizetype{0} : qsizetype{-1});
    QCOMPARE(field.edit->selectedText(), text.left(atLeft));
  }

  // Pasted wide or mixed text: no move or deletion splits a character.
  void mixedText_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("CJK") << QString::fromUtf8("数字 一二三 四五");
    QTest::newRow("Arabic") << QString::fromUtf8("١٢ الأرقام ٣٤ 56");
    QTest::newRow("emoji") << QString::fromUtf8("1 😀 2 👍🏽 3 👩‍👩‍👧 4");
    QTest::newRow("combining marks") << QString::fromUtf8("e\u0301 a\u0308\u0323 5");
    QTest::newRow("long and mixed") << QString::fromUtf8("😀数١e\u0301 ").repeated(2000);
  }

  void mixedText() {
    QFETCH(QString, text);
    Field field;
    QApplication::clipboard()->setText(text);
    Key(field.edit, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(field.edit->text(), text);
    for (int i = 0; i < 30; ++i) {
      Key(field.edit, Qt::Key_Left);
      QVERIFY(!SplitsSurrogatePair(field.edit->text(), field.edit->cursorPosition()));
      field.edit->repaint();
    }
    for (int i = 0; i < 10; ++i) {
      Key(field.edit, Qt::Key_Right);
      QVERIFY(!SplitsSurrogatePair(field.edit->text(), field.edit->cursorPosition()));
    }
    for (int i = 0; i < 5; ++i) {
      Key(field.edit, Qt::Key_Backspace);
      Key(field.edit, Qt::Key_Delete);
      QVERIFY(!HasLoneSurrogate(field.edit->text()));
      field.edit->repaint();
    }
    Key(field.edit, Qt::Key_Home);
    Key(field.edit, Qt::Key_Right, Qt::ShiftModifier);
    QVERIFY(!HasLoneSurrogate(field.edit->selectedText()));
    Key(field.edit, Qt::Key_Delete, Qt::ControlModifier);
    QVERIFY(!HasLoneSurrogate(field.edit->text()));
  }

  // A layout gives our field the room it gives a QLineEdit.
  void sizeHintsAsQLineEdit() {
    Field field;
    QLineEdit reference(&field.window);
    QCOMPARE(field.edit->sizeHint(), reference.sizeHint());
    QCOMPARE(field.edit->minimumSizeHint(), reference.minimumSizeHint());
    QCOMPARE(field.edit->sizePolicy(), reference.sizePolicy());
    QCOMPARE(field.edit->focusPolicy(), reference.focusPolicy());
  }

  // The standard menu, enabled as QLineEdit enables it.
  void contextMenu() {
    Field field;
    QApplication::clipboard()->setText("99");
    const auto enabled = [&] {
      std::unique_ptr<QMenu> menu(field.edit->createStandardContextMenu());
      QStringList names;
      for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
          names << action->text().section(u'\t', 0, 0).remove(u'&') + (action->isEnabled() ? "+" : "-");
        }
      }
      return names.join(u' ');
    };
    QCOMPARE(enabled(), QString("Undo- Redo- Cut- Copy- Paste+ Delete- Select All-"));
    Key(field.edit, Qt::Key_1, Qt::NoModifier, "1");
    Key(field.edit, Qt::Key_2, Qt::NoModifier, "2");
    QCOMPARE(enabled(), QString("Undo+ Redo- Cut- Copy- Paste+ Delete- Select All+"));
    Key(field.edit, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(enabled(), QString("Undo+ Redo- Cut+ Copy+ Paste+ Delete+ Select All+"));
    field.edit->selectAll();
    QCOMPARE(enabled(), QString("Undo+ Redo- Cut+ Copy+ Paste+ Delete+ Select All-"));

    std::unique_ptr<QMenu> menu(field.edit->createStandardContextMenu());
    QAction* undo = menu->actions().at(0);
    QVERIFY2(undo->text().contains(u'\t') || !QGuiApplication::styleHints()->showShortcutsInContextMenus(),
             "the menu shows the accelerators");
    undo->trigger();
    QCOMPARE(field.edit->text(), QString());
    menu.reset(field.edit->createStandardContextMenu());
    menu->actions().at(1)->trigger();  // Redo
    QCOMPARE(field.edit->text(), QString("12"));
  }

  // Beside each item the menu names a key that does it in this field. A
  // field whose handler drops control characters, as the window's fields
  // do, never sees Ctrl+Z or Ctrl+C act: there the menu names the keys that
  // type nothing (Shift+Insert, Ctrl+Insert, Shift+Delete) or none at all.
  // Every key it names is pressed, as a keyboard sends it, and must do what
  // the item does.
  void contextMenuNamesKeysThatWork_data() {
    QTest::addColumn<int>("handler");
    QTest::addColumn<QStringList>("expected");  // Undo, Redo, Cut, Copy, Paste, Select All; "?" as the scheme has it
    const auto native = [](QKeySequence::StandardKey key) {
      return QKeySequence(key).toString(QKeySequence::NativeText);
    };
    QTest::newRow("no handler")
        << 0
        << QStringList{native(QKeySequence::Undo), native(QKeySequence::Redo), "Ctrl+X", "Ctrl+C", "Ctrl+V", "Ctrl+A"};
    QTest::newRow("digits, space, minus and backspace kept")
        << 1 << QStringList{"?", "?", "Shift+Del", "Ctrl+Ins", "Shift+Ins", ""};
    QTest::newRow("everything dropped") << 2 << QStringList{"", "", "Shift+Del", "Ctrl+Ins", "Shift+Ins", ""};
  }

  void contextMenuNamesKeysThatWork() {
    QFETCH(int, handler);
    QFETCH(QStringList, expected);
    if (!QGuiApplication::styleHints()->showShortcutsInContextMenus()) {
      QSKIP("this platform shows no shortcuts in context menus");
    }
    Field field;
    if (handler == 1) {
      field.edit->OnKeyPress = [](QObject*, QChar& key) {
        const bool kept = key == QChar(u'\b') || key == QChar(u' ') || key == QChar(u'-') ||
                          (key >= QChar(u'0') && key <= QChar(u'9'));
        if (!kept) {
          key = QChar::Null;
        }
      };
    } else if (handler == 2) {
      field.edit->OnKeyPress = [](QObject*, QChar& key) { key = QChar::Null; };
    }
    const auto shortcuts = [&] {
      std::unique_ptr<QMenu> menu(field.edit->createStandardContextMenu());
      QStringList shown;
      for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->text() != "Delete") {
          shown << action->text().section(u'\t', 1);
        }
      }
      return shown;
    };
    const QStringList shown = shortcuts();
    QCOMPARE(shown.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
      if (expected[i] != "?") {
        QCOMPARE(shown[i], expected[i]);
      }
    }
    // Each named key, pressed with the text an X11 keyboard sends with it.
    const auto press = [&](const QString& shortcut) {
      const QKeyCombination combination = QKeySequence::fromString(shortcut, QKeySequence::NativeText)[0];
      Key(field.edit, combination.key(), combination.keyboardModifiers(), posfilter::textSentWith(combination));
    };
    const QString& undo = shown[0];
    const QString& redo = shown[1];
    const QString& cut = shown[2];
    const QString& copy = shown[3];
    const QString& paste = shown[4];
    const QString& selectAll = shown[5];
    field.edit->insert("12");
    if (!undo.isEmpty()) {
      press(undo);
      QVERIFY2(field.edit->text().isEmpty(), qPrintable(undo + " undoes"));
      if (!redo.isEmpty()) {
        press(redo);
        QVERIFY2(field.edit->text() == "12", qPrintable(redo + " redoes"));
      }
      field.edit->setText("12");
    }
    if (!selectAll.isEmpty()) {
      field.edit->deselect();
      press(selectAll);
      QVERIFY2(field.edit->selectedText() == "12", qPrintable(selectAll + " selects all"));
    }
    QApplication::clipboard()->clear();
    field.edit->selectAll();
    press(copy);
    QCOMPARE(QApplication::clipboard()->text(), QString("12"));
    QApplication::clipboard()->clear();
    press(cut);
    QCOMPARE(field.edit->text(), QString());
    QCOMPARE(QApplication::clipboard()->text(), QString("12"));
    QApplication::clipboard()->setText("34");
    press(paste);
    QCOMPARE(field.edit->text(), QString("34"));
  }

  // What a stored layout or Designer sets goes through the properties:
  // the text and the caret as QLineEdit names them, nothing the edit cannot
  // do (it has no read-only mode).
  void propertiesAreTheEditsOwn() {
    Field field;
    QVERIFY(field.edit->setProperty("text", QString("12 34")));
    QCOMPARE(field.edit->text(), QString("12 34"));
    QVERIFY(field.edit->setProperty("cursorPosition", qsizetype{2}));
    QCOMPARE(field.edit->cursorPosition(), qsizetype{2});
    field.edit->setSelection(0, 2);
    QCOMPARE(field.edit->property("selectedText").toString(), QString("12"));
    QCOMPARE(field.edit->property("hasSelectedText").toBool(), true);
    QCOMPARE(field.edit->property("undoAvailable").toBool(), false);
    QCOMPARE(field.edit->metaObject()->userProperty().name(), "text");
    for (const char* missing : {"readOnly", "maxLength", "echoMode", "inputMask"}) {
      QVERIFY2(field.edit->metaObject()->indexOfProperty(missing) < 0, missing);
    }
  }

  // Each row starts both fields from "I am" (caret at the end, focused,
  // unmodified), runs its steps on both and wants the same signals, in the
  // same order with the same arguments, and the same state after.
  void signalsAsQLineEdit_data() {
    QTest::addColumn<std::shared_ptr<BothSteps>>("steps");
    const auto row = [](const char* name, auto steps) { QTest::newRow(name) << std::make_shared<BothSteps>(steps); };
    row("typing", [](auto* e, QWidget*) { QTest::keyClicks(e, "ab"); });
    row("typing over a selection", [](auto* e, QWidget*) {
      Key(e, Qt::Key_Left, Qt::ShiftModifier);
      Key(e, Qt::Key_Left, Qt::ShiftModifier);
      QTest::keyClicks(e, "x");
    });
    row("setText of the same text tells nothing", [](auto* e, QWidget*) { e->setText("I am"); });
    row("setText is no edit", [](auto* e, QWidget*) { e->setText("Legend"); });
    row("insert is an edit", [](auto* e, QWidget*) { e->insert("!"); });
    row("backspace and delete", [](auto* e, QWidget*) {
      Key(e, Qt::Key_Backspace);
      Key(e, Qt::Key_Home);
      Key(e, Qt::Key_Delete);
    });
    row("shift+left at the start still tells of the selection", [](auto* e, QWidget*) {
      Key(e, Qt::Key_Home);
      Key(e, Qt::Key_Left, Qt::ShiftModifier);
    });
    row("undo and redo are edits", [](auto* e, QWidget*) {
      QTest::keyClicks(e, "ab");
      e->undo();
      e->redo();
    });
    row("undo of a removed selection, with a selection", [](auto* e, QWidget*) {
      Key(e, Qt::Key_Left, Qt::ShiftModifier);
      Key(e, Qt::Key_Delete);
      e->setSelection(0, 2);
      Key(e, Qt::Key_Z, Qt::ControlModifier);
    });
    row("clear, then undo", [](auto* e, QWidget*) {
      e->clear();
      e->undo();
    });
    row("select all and cut", [](auto* e, QWidget*) {
      e->selectAll();
      e->cut();
    });
    row("paste", [](auto* e, QWidget*) {
      QGuiApplication::clipboard()->setText("12");
      Key(e, Qt::Key_V, Qt::ControlModifier);
    });
    row("setSelection: anew, again, reversed, none", [](auto* e, QWidget*) {
      e->setSelection(0, 2);
      e->setSelection(0, 2);
      e->setSelection(2, -2);
      e->setSelection(1, 0);
    });
    row("deselect", [](auto* e, QWidget*) {
      e->selectAll();
      e->deselect();
    });
    row("cursorForward and cursorBackward by steps", [](auto* e, QWidget*) {
      e->setCursorPosition(0);
      e->cursorForward(true, 3);
      e->cursorBackward(false, 2);
      e->cursorBackward(true, 9);
    });
    row("return, edited or not", [](auto* e, QWidget*) {
      Key(e, Qt::Key_Return);
      QTest::keyClicks(e, "1");
      Key(e, Qt::Key_Enter);
    });
    row("focus lost after an edit, and again without one", [](auto* e, QWidget* other) {
      QTest::keyClicks(e, "1");
      other->setFocus();
      e->setFocus();
      other->setFocus();
    });
    row("focus lost after setText and clear only", [](auto* e, QWidget* other) {
      e->setText("x");
      e->clear();
      other->setFocus();
    });
    row("setModified, then setText", [](auto* e, QWidget*) {
      e->setModified(true);
      const bool set = e->isModified();
      e->setText("I am");
      e->setModified(set && !e->isModified());  // modified again only if both held
    });
  }

  void signalsAsQLineEdit() {
    QFETCH(std::shared_ptr<BothSteps>, steps);
    QStringList ourLog;  // outlives the fields, whose closing may still tell
    QStringList theirLog;
    Pair pair;
    pair.ours->setText("I am");
    pair.theirs->setText("I am");
    RecordSignals(pair.ours, &ourLog);
    RecordSignals(pair.theirs, &theirLog);
    pair.ours->setFocus();
    steps->ours(pair.ours, pair.other);
    const QString ours = Describe(pair.ours);  // before the focus leaves it
    QObject::disconnect(pair.ours, nullptr, pair.ours, nullptr);
    pair.theirs->setFocus();
    steps->theirs(pair.theirs, pair.other);
    QCOMPARE(ourLog.join(u'\n'), theirLog.join(u'\n'));
    QCOMPARE(ours, Describe(pair.theirs));
  }

  // QLineEdit's clear is an edit that undo takes back.
  void clearIsUndone() {
    Pair pair;
    pair.ours->setText("I am Legend");
    pair.ours->setCursorPosition(4);
    pair.theirs->setText("I am Legend");
    pair.theirs->setCursorPosition(4);
    pair.ours->clear();
    pair.theirs->clear();
    QCOMPARE(pair.ours->text(), QString());
    QVERIFY(pair.ours->isUndoAvailable());
    pair.ours->undo();
    pair.theirs->undo();
    QCOMPARE(pair.ours->text(), QString("I am Legend"));
    QCOMPARE(pair.ours->text(), pair.theirs->text());
    QCOMPARE(pair.ours->selectedText(), pair.theirs->selectedText());
    QCOMPARE(pair.ours->isModified(), pair.theirs->isModified());
    // QLineEdit selects the whole text again around a caret left where it
    // was, which a selection from the caret cannot be: ours has the caret
    // at the selection's end.
    QCOMPARE(pair.theirs->cursorPosition(), 4);
    QCOMPARE(pair.ours->cursorPosition(), 11);
  }

  // QLineEdit's setSelection does not end the undo step: the typing on
  // both sides of it is undone together.
  void setSelectionKeepsTheUndoStep() {
    Pair pair;
    const auto run = [](auto* edit) {
      edit->setFocus();
      QTest::keyClicks(edit, "ab");
      edit->setSelection(0, 0);
      QTest::keyClicks(edit, "c");
      edit->undo();
      return Describe(edit);
    };
    const QString ours = run(pair.ours);
    QCOMPARE(pair.theirs->text(), QString());
    QCOMPARE(ours, run(pair.theirs));
  }

  // An unfocused field drops its selection when its window is activated
  // again; the focused one keeps its own.
  void windowActivationDropsAnUnfocusedSelection() {
    Pair pair;
    pair.ours->setText("I am Legend");
    pair.theirs->setText("I am Legend");
    pair.other->setText("I am Legend");
    pair.ours->setSelection(0, 4);
    pair.theirs->setSelection(0, 4);
    pair.other->setFocus();
    pair.other->setSelection(0, 4);
    for (QWidget* edit : std::initializer_list<QWidget*>{pair.ours, pair.theirs, pair.other}) {
      QEvent activate(QEvent::WindowActivate);
      QApplication::sendEvent(edit, &activate);
    }
    QCoreApplication::processEvents();
    QVERIFY(!pair.theirs->hasSelectedText());
    QVERIFY(!pair.ours->hasSelectedText());
    QVERIFY(pair.other->hasSelectedText());
  }

  // A press, then a move more than the quick-selection threshold below or
  // above it, selects to the end or to the start, as in QLineEdit.
  void quickSelectionAsQLineEdit_data() {
    QTest::addColumn<int>("dy");
    QTest::newRow("below, past the threshold") << 1;
    QTest::newRow("above, past the threshold") << -1;
    QTest::newRow("below, at the threshold") << 0;
  }

  void quickSelectionAsQLineEdit() {
    QFETCH(int, dy);
    const int threshold = QGuiApplication::styleHints()->mouseQuickSelectionThreshold();
    QVERIFY(threshold > 0);
    Pair pair;
    const auto drag = [&](QWidget* edit) {
      const QPoint press(40, edit->height() / 2);
      QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, press);
      const QPoint to = press + QPoint(4, dy == 0 ? threshold : dy * (threshold + 1));
      QMouseEvent move(QEvent::MouseMove, to, edit->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(edit, &move);
      QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, to);
    };
    pair.ours->setText("I am Legend");
    pair.theirs->setText("I am Legend");
    drag(pair.ours);
    const QString ours = Describe(pair.ours);  // before the focus leaves it
    drag(pair.theirs);
    QCOMPARE(ours, Describe(pair.theirs));
    QVERIFY(ours.contains(dy > 0 ? "|11|6|5|" : dy < 0 ? "|0|0|6|" : "|7|6|1|"));
  }

  // Dragging the selection out is off by default, as in QLineEdit: a press
  // in the selection puts the caret there at once.
  void pressInTheSelectionWithoutDragging() {
    Pair pair;
    QCOMPARE(pair.ours->dragEnabled(), pair.theirs->dragEnabled());
    const auto press = [](auto* edit) {
      edit->setText("I am Legend");
      edit->setFocus();
      edit->selectAll();
      QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, QPoint(30, edit->height() / 2));
      QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, QPoint(30, edit->height() / 2));
      return Describe(edit);
    };
    const QString ours = press(pair.ours);
    QVERIFY(!pair.ours->hasSelectedText());
    QCOMPARE(ours, press(pair.theirs));
  }

  void droppedTextIsInsertedAtTheDrop() {
    Field field;
    field.edit->setText("1234");
    QMimeData data;
    data.setText("99");
    const QPointF at = field.edit->characterRect(2).topLeft();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field.edit, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field.edit, &drop);
    QCOMPARE(field.edit->text(), QString("129934"));
  }

  // The primary selection holds the text as it was selected, copied only
  // once an edit would change it.
  void primarySelectionKeepsTheSelectedText() {
    posfilter::LineEditModel model;
    model.setText(u"12 345 6");
    posfilter::PrimarySelection offered(model.text(), 3, 6);
    model.onTextChanged = [&](const posfilter::TextChange& change) { offered.textChanged(change); };
    model.moveCursor(0, false);
    model.insert(u"9");  // before it: it only moves
    QCOMPARE(offered.text(), QString("345"));
    model.replace(5, 3, u"x");  // into it
    QCOMPARE(model.text().toString(), QString("912 3x6"));
    QCOMPARE(offered.text(), QString("345"));
  }

  // An input method's commit passes the field's filter as typed keys do,
  // and a character 8 that the filter keeps is Backspace there too.
  void inputMethodCommitsTypeAsKeysDo_data() {
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replacementStart");
    QTest::addColumn<int>("replacementLength");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a digit") << "5" << 0 << 0 << "995";
    QTest::newRow("a digit, then Backspace") << "5\b" << 0 << 0 << "99";
    QTest::newRow("Backspace alone") << "\b" << 0 << 0 << "9";
    QTest::newRow("Backspaces, then a digit") << "\b\b7" << 0 << 0 << "7";
    QTest::newRow("a letter, dropped") << "x" << 0 << 0 << "99";
    QTest::newRow("replacing the last digit, then Backspace") << "4\b" << -1 << 1 << "9";
  }

  void inputMethodCommitsTypeAsKeysDo() {
    QFETCH(QString, commit);
    QFETCH(int, replacementStart);
    QFETCH(int, replacementLength);
    QFETCH(QString, expected);
    Field field;
    field.edit->OnKeyPress = [](QObject*, QChar& key) {
      if (key != QChar(u'\b') && !key.isDigit()) {
        key = QChar::Null;
      }
    };
    field.edit->setText("99");
    QInputMethodEvent event;
    event.setCommitString(commit, replacementStart, replacementLength);
    QApplication::sendEvent(field.edit, &event);
    QCOMPARE(field.edit->text(), expected);
  }

  void inputMethodPreeditIsShownNotTyped() {
    Field field;
    field.edit->setText("12");
    QInputMethodEvent preedit("34", {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1)});
    QApplication::sendEvent(field.edit, &preedit);
    QCOMPARE(field.edit->text(), QString("12"));
    const int caretWithPreedit = field.edit->cursorRect().x();
    QInputMethodEvent none;
    QApplication::sendEvent(field.edit, &none);
    QVERIFY2(caretWithPreedit > field.edit->cursorRect().x(), "the preedit is drawn at the caret");
  }

  // Commits as QLineEdit takes them, each row run on ours and on a real
  // QLineEdit: consecutive commits are one undo step, a commit over a
  // selection replaces it (a replacement then counts from where that leaves
  // the caret), and an undo of a replacement selects what it replaced.
  void inputMethodCommitsAsQLineEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QStringList>("steps");  // "commit:start:length", "type:x" or "undo"
    QTest::newRow("three commits, one undo") << "12" << 2 << 0 << QStringList{"3:0:0", "4:0:0", "5:0:0", "undo"};
    QTest::newRow("typing, then commits, then undo")
        << "" << 0 << 0 << QStringList{"type:1", "type:2", "3:0:0", "4:0:0", "undo"};
    QTest::newRow("a commit over a selection") << "12345" << 1 << 2 << QStringList{"x:0:0"};
    QTest::newRow("a commit over a selection, then undo") << "12345" << 1 << 2 << QStringList{"x:0:0", "undo"};
    QTest::newRow("a replacement over a selection counts from its start") << "12345" << 3 << 2 << QStringList{"x:-1:1"};
    QTest::newRow("a replacement, then undo") << "12345" << 5 << 0 << QStringList{"xy:-3:2", "undo"};
    QTest::newRow("an empty commit that deletes before the caret") << "12345" << 4 << 0 << QStringList{":-2:2"};
    QTest::newRow("an empty commit that deletes around the caret") << "12345" << 3 << 0 << QStringList{":-1:2"};
    QTest::newRow("an empty commit that deletes after the caret") << "12345" << 1 << 0 << QStringList{":1:2"};
  }

  void inputMethodCommitsAsQLineEdit() {
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(QStringList, steps);
    Field field;
    QLineEdit reference(&field.window);
    const auto run = [&](QWidget* edit) {
      for (const QString& step : steps) {
        if (step == "undo") {
          Key(edit, Qt::Key_Z, Qt::ControlModifier, "\x1a");
        } else if (step.startsWith("type:")) {
          const QString typed = step.mid(5);
          Key(edit, Qt::Key_unknown, Qt::NoModifier, typed);
        } else {
          const QStringList parts = step.split(u':');
          QInputMethodEvent commit;
          commit.setCommitString(parts[0], parts[1].toInt(), parts[2].toInt());
          QApplication::sendEvent(edit, &commit);
        }
      }
    };
    field.edit->setText(text);
    reference.setText(text);
    field.edit->setCursorPosition(selectionStart);
    reference.setCursorPosition(selectionStart);
    if (selectionLength > 0) {
      field.edit->setSelection(selectionStart, selectionLength);
      reference.setSelection(selectionStart, selectionLength);
    }
    run(field.edit);
    run(&reference);
    QCOMPARE(field.edit->text(), reference.text());
    QCOMPARE(field.edit->cursorPosition(), qsizetype{reference.cursorPosition()});
    QCOMPARE(field.edit->selectedText(), reference.selectedText());
    QCOMPARE(field.edit->isUndoAvailable(), reference.isUndoAvailable());
  }

  // An input method is shown a window of a long text around the caret, and
  // every position it is told or sends is in that window: read far into a
  // long text, the caret, the anchor and the text agree, and a selection it
  // sends lands where it read.
  void inputMethodPositionsShareTheWindow() {
    Field field;
    const QString text = Numbers(20000);
    field.edit->setText(text);
    field.edit->setSelection(12000, -5);  // the caret at 11995, the anchor at 12000
    const auto query = [&](Qt::InputMethodQuery which) { return field.edit->inputMethodQuery(which); };
    const QString surrounding = query(Qt::ImSurroundingText).toString();
    const qsizetype cursor = query(Qt::ImCursorPosition).value<qsizetype>();
    const qsizetype anchor = query(Qt::ImAnchorPosition).value<qsizetype>();
    QVERIFY2(surrounding.size() < 1000, "a window, not the whole text");
    QCOMPARE(query(Qt::ImAbsolutePosition).value<qsizetype>(), qsizetype{11995});
    QCOMPARE(anchor - cursor, qsizetype{5});
    QCOMPARE(surrounding.mid(cursor, 5), text.mid(11995, 5));
    QCOMPARE(surrounding.mid(cursor, anchor - cursor), query(Qt::ImCurrentSelection).toString());
    QCOMPARE(query(Qt::ImTextBeforeCursor).toString(), surrounding.left(cursor));
    QCOMPARE(query(Qt::ImTextAfterCursor).toString(), surrounding.mid(cursor));
    // The input method selects the two units before the caret as it read
    // them, as a reconversion does.
    QInputMethodEvent select(
        QString(), {QInputMethodEvent::Attribute(QInputMethodEvent::Selection, int(cursor - 2), 2, QVariant())});
    QApplication::sendEvent(field.edit, &select);
    QCOMPARE(field.edit->selectedText(), text.mid(11993, 2));
    QCOMPARE(field.edit->cursorPosition(), qsizetype{11995});
  }

  // An input method's preedit as QLineEdit draws it, pixel for pixel: in
  // the formats its attributes give, a reconversion's highlighted as the
  // selection it came from, and over a selection, which it replaces.
  void preeditDrawnAsQLineEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("preedit");
    QTest::addColumn<bool>("highlighted");  // else underlined
    QTest::newRow("underlined at the caret") << "12 34" << 5 << 0 << "56" << false;
    QTest::newRow("underlined in the middle") << "12 34" << 2 << 0 << "ab" << false;
    QTest::newRow("a reconversion of the selection") << "12 34 56" << 3 << 2 << "34" << true;
    QTest::newRow("a reconversion, right to left")
        << QString::fromUtf16(u"\u05d0\u05d1 \u05d2\u05d3") << 3 << 2 << QString::fromUtf16(u"\u05d2\u05d3") << true;
  }

  void preeditDrawnAsQLineEdit() {
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(QString, preedit);
    QFETCH(bool, highlighted);
    QGuiApplication::styleHints()->setCursorFlashTime(0);  // no blink between the grabs
    const auto grab = [&](auto* edit) {
      QWidget window;
      window.resize(200, 60);
      window.setFont(QFont("MS Sans Serif", 8));
      edit->setParent(&window);
      edit->setGeometry(32, 16, 121, 21);
      window.show();
      if (!QTest::qWaitForWindowExposed(&window)) {
        return QImage();
      }
      edit->setText(text);
      edit->setCursorPosition(selectionStart);
      if (selectionLength > 0) {
        edit->setSelection(selectionStart, selectionLength);
      }
      edit->repaint();
      QTextCharFormat format;
      if (highlighted) {
        format.setBackground(window.palette().highlight());
        format.setForeground(window.palette().highlightedText());
      } else {
        format.setFontUnderline(true);
      }
      QInputMethodEvent event(
          preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, int(preedit.size()), format),
                    QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 0, 1)});
      QApplication::sendEvent(edit, &event);
      edit->repaint();
      QImage image = edit->grab().toImage().convertToFormat(QImage::Format_ARGB32);
      edit->setParent(nullptr);
      return image;
    };
    auto* ours = new TEdit;
    auto* theirs = new QLineEdit;
    theirs->setMaxLength(std::numeric_limits<int>::max());
    const QImage ourImage = grab(ours);
    const QImage theirImage = grab(theirs);
    QCOMPARE(ours->text(), theirs->text());
    delete ours;
    delete theirs;
    QVERIFY(!ourImage.isNull());
    QVERIFY2(ourImage == theirImage, "the preedit is drawn otherwise than QLineEdit draws it");
  }

  // What a screen reader reads, and the events that tell it of changes.
  void accessibility() {
    Field field;
    field.edit->setAccessibleName("Numbers");
    const QString text = Numbers(kMegabyte);
    field.edit->setText(text);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field.edit);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Name), QString("Numbers"));
    QVERIFY(accessible->state().editable);
    QAccessibleTextInterface* textInterface = accessible->textInterface();
    QVERIFY(textInterface != nullptr);
    QCOMPARE(textInterface->characterCount(), int(kMegabyte));
    QCOMPARE(textInterface->cursorPosition(), int(kMegabyte));
    QCOMPARE(textInterface->text(0, 6), text.left(6));

    int start = 0;
    int end = 0;
    QCOMPARE(textInterface->textAtOffset(1, QAccessible::CharBoundary, &start, &end), QString(" "));
    QCOMPARE(std::make_pair(start, end), std::make_pair(1, 2));
    QCOMPARE(textInterface->textAtOffset(12, QAccessible::WordBoundary, &start, &end), QString("7"));
    QCOMPARE(textInterface->textAfterOffset(12, QAccessible::WordBoundary, &start, &end), QString(" "));
    QCOMPARE(textInterface->textBeforeOffset(12, QAccessible::WordBoundary, &start, &end), QString(" "));
    QCOMPARE(start, 11);

    field.edit->setCursorPosition(500);
    field.edit->repaint();
    const QRect character = textInterface->characterRect(500);
    QVERIFY2(!character.isEmpty(), "a character in view has a rectangle");
    QVERIFY(QRect(field.edit->mapToGlobal(QPoint(0, 0)), field.edit->size()).intersects(character));
    QCOMPARE(textInterface->offsetAtPoint(QPoint(character.left() + 1, character.center().y())), 500);
    textInterface->setSelection(0, 10, 20);
    textInterface->selection(0, &start, &end);
    QCOMPARE(std::make_pair(start, end), std::make_pair(10, 20));

    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    QVERIFY(editable != nullptr);
    editable->replaceText(0, 2, "9");
    QCOMPARE(field.edit->text().left(4), QString("92 3"));
  }

  // Change events carry only what differs. (Offscreen no bridge listens,
  // so the slice is checked where it is cut; the real-X test sees the
  // events themselves.)
  void accessibleChangesCarryTheSliceOnly() {
    const QString big = Numbers(kMegabyte);
    const QString changed = big.left(10) + "x" + big.mid(11);
    struct Row {
      const char* name;
      posfilter::TextChange change;
      qsizetype position;
      QString removed;
      QString inserted;
    };
    const Row rows[] = {
        {"typed", {7, u"", u"5"}, 7, "", "5"},
        {"deleted", {7, u"5", u""}, 7, "5", ""},
        {"replaced", {0, u"12", u"9"}, 0, "12", "9"},
        {"replaced with a shared start", {0, u"123", u"124"}, 2, "3", "4"},
        {"replaced with a shared end", {0, u"923", u"123"}, 0, "9", "1"},
        {"setText of a long text that differs in one place", {0, big, changed}, 10, big.mid(10, 1), "x"},
        {"setText of the same text", {0, u"12", u"12"}, 2, "", ""},
    };
    for (const Row& row : rows) {
      const posfilter::ChangedSlice slice = posfilter::trimmed(row.change);
      const QByteArray name = row.name;
      QVERIFY2(slice.position == row.position, name + ": at " + QByteArray::number(slice.position));
      QVERIFY2(slice.removed.toString() == row.removed, name + ": removed " + slice.removed.toString().toUtf8());
      QVERIFY2(slice.inserted.toString() == row.inserted, name + ": inserted " + slice.inserted.toString().toUtf8());
    }
  }
};

QTEST_MAIN(LineEditTest)
#include "t_edit_test.moc"
