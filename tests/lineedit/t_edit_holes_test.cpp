// Our line edit under Qt's offscreen platform, on cases that no other test
// reached: a key pressed with Ctrl whose text is the field's own, a key
// event whose text is two characters behind a handler that raises,
// Ctrl+Shift+Backspace against QLineEdit, and the edges of the window of
// text that an input method is shown.
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QtTest>
#include <functional>
#include <stdexcept>

#include "events.h"
#include "line_edit_input_method.h"
#include "line_edit_model.h"
#include "t_edit.h"

using posfilter::TEdit;

namespace {

// A field of the main window's size and font beside a QLineEdit of the
// same, shown, the field focused.
struct Fields {
  Fields() {
    window.resize(200, 90);
    window.setFont(QFont("MS Sans Serif", 8));
    edit = new TEdit(&window);
    edit->setGeometry(32, 16, 121, 21);
    reference = new QLineEdit(&window);
    reference->setGeometry(32, 48, 121, 21);
    window.show();
    edit->setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
  }
  QWidget window;
  TEdit* edit = nullptr;
  QLineEdit* reference = nullptr;
};

// The failures that left a handler, as the application's box would show them.
QStringList gFailuresShown;

void RecordFailure(const std::exception& error) { gFailuresShown << QString::fromUtf8(error.what()); }

// Key-press handlers, by the name a row gives.
posfilter::TKeyPressEvent HandlerNamed(const QString& name) {
  if (name == "none") {
    return {};
  }
  if (name == "keeps everything") {
    return [](QObject*, QChar&) {};
  }
  if (name == "keeps digits") {
    return [](QObject*, QChar& key) {
      if (!key.isDigit() && key != QChar(u'\b')) {
        key = QChar::Null;
      }
    };
  }
  if (name == "raises on 1") {
    return [](QObject*, QChar& key) {
      if (key == QChar(u'1')) {
        throw std::runtime_error("the handler failed on 1");
      }
    };
  }
  if (name == "raises on 2") {
    return [](QObject*, QChar& key) {
      if (key == QChar(u'2')) {
        throw std::runtime_error("the handler failed on 2");
      }
    };
  }
  qFatal("no handler named %s", qPrintable(name));
}

}  // namespace

class LineEditHolesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    gFailuresShown.clear();
    posfilter::setFailureDisplay(RecordFailure);
  }
  void cleanup() { posfilter::setFailureDisplay(nullptr); }

  // A key pressed with Ctrl types nothing, even where its text is a
  // printable character that the handler keeps and the field already
  // holds: Ctrl+1 on X11 carries "1". The field's text and its history stay
  // as setText left them, as QLineEdit's do.
  void ctrlWithAKeyTypesNothing_data() {
    QTest::addColumn<QString>("handler");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("keyText");
    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    for (const char* handler : {"none", "keeps everything", "keeps digits"}) {
      QTest::addRow("Ctrl+1, %s", handler) << handler << int(Qt::Key_1) << ctrl << "1";
      QTest::addRow("Ctrl+Shift+1, %s", handler) << handler << int(Qt::Key_1) << ctrlShift << "1";
    }
  }

  void ctrlWithAKeyTypesNothing() {
    QFETCH(QString, handler);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, keyText);
    Fields fields;
    fields.edit->OnKeyPress = HandlerNamed(handler);
    fields.edit->setText("1");
    fields.reference->setText("1");
    const auto press = [&](QWidget* widget) {
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(key), keyText, Qt::KeyboardModifiers(modifiers));
    };
    press(fields.edit);
    press(fields.reference);
    QCOMPARE(fields.reference->text(), QString("1"));
    QCOMPARE(fields.edit->text(), QString("1"));
    QCOMPARE(fields.edit->cursorPosition(), qsizetype{1});
    QVERIFY2(!fields.edit->isUndoAvailable(), "the key recorded an edit");
    QVERIFY(gFailuresShown.isEmpty());
  }

  // A key event or an input method's commit that carries two characters
  // passes the handler one character at a time; when the handler raises,
  // that character and every one after it are lost with the keystroke, and
  // those before it are typed. The failure is shown once.
  void aRaisingHandlerTakesTheRestOfTheKeystroke_data() {
    QTest::addColumn<QString>("handler");
    QTest::addColumn<bool>("inputMethod");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    for (const bool inputMethod : {false, true}) {
      const char* how = inputMethod ? "an input method's commit" : "a key event";
      QTest::addRow("%s, raising on its first character", how) << "raises on 1" << inputMethod << "5"
                                                               << "the handler failed on 1";
      QTest::addRow("%s, raising on its second character", how) << "raises on 2" << inputMethod << "51"
                                                                << "the handler failed on 2";
    }
  }

  void aRaisingHandlerTakesTheRestOfTheKeystroke() {
    QFETCH(QString, handler);
    QFETCH(bool, inputMethod);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    Fields fields;
    fields.edit->OnKeyPress = HandlerNamed(handler);
    fields.edit->setText("5");
    if (inputMethod) {
      QInputMethodEvent commit;
      commit.setCommitString("12");
      QApplication::sendEvent(fields.edit, &commit);
    } else {
      QTest::sendKeyEvent(QTest::Click, fields.edit, Qt::Key_unknown, QString("12"), Qt::NoModifier);
    }
    QCOMPARE(fields.edit->text(), text);
    QCOMPARE(fields.edit->cursorPosition(), text.size());
    QCOMPARE(gFailuresShown, QStringList{shown});
  }

  // Ctrl+Shift+Backspace deletes back to the word's start, as
  // Ctrl+Backspace does, and as QLineEdit does: text, caret, selection and
  // history. At the text's start it deletes nothing, as Ctrl+Backspace;
  // Qt 6.4's QLineEdit selects back a word there, finds nothing selected
  // and deletes the character after the caret, the quirk that Qt 6.5
  // removed from its word deletes (line_edit_model.cpp, deleteWordBackward).
  void ctrlShiftBackspaceAsQLineEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<QString>("left");  // what our field leaves; empty: what QLineEdit leaves
    QTest::newRow("at the end") << "12 34 56" << 8 << 8 << "";
    QTest::newRow("inside a word") << "12 34 56" << 4 << 4 << "";
    QTest::newRow("after a space") << "12 34 56" << 6 << 6 << "";
    QTest::newRow("a single word") << "123" << 3 << 3 << "";
    QTest::newRow("at the start") << "12 34 56" << 0 << 0 << "12 34 56";
  }

  void ctrlShiftBackspaceAsQLineEdit() {
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(int, anchor);
    QFETCH(QString, left);
    Fields fields;
    fields.edit->setText(text);
    fields.reference->setText(text);
    fields.edit->setSelection(anchor, cursor - anchor);
    fields.reference->setSelection(anchor, cursor - anchor);
    for (QWidget* widget : {static_cast<QWidget*>(fields.edit), static_cast<QWidget*>(fields.reference)}) {
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_Backspace, QString("\b"),
                          Qt::ControlModifier | Qt::ShiftModifier);
    }
    if (!left.isEmpty()) {
      QCOMPARE(fields.edit->text(), left);
      QCOMPARE(fields.edit->cursorPosition(), qsizetype{cursor});
      QVERIFY(!fields.edit->isUndoAvailable());
      return;
    }
    QCOMPARE(fields.edit->text(), fields.reference->text());
    QCOMPARE(fields.edit->cursorPosition(), qsizetype{fields.reference->cursorPosition()});
    QCOMPARE(fields.edit->selectedText(), fields.reference->selectedText());
    QCOMPARE(fields.edit->isUndoAvailable(), fields.reference->isUndoAvailable());
  }

  // The window of text that an input method is shown reaches 256 units on
  // each side of the caret, widened at its start and narrowed at its end
  // so that no grapheme cluster across either edge is cut. The caret stands
  // at 500 of a text of 1,000 units, so the edges fall at 244 and 756.
  void inputMethodWindowKeepsClustersWhole_data() {
    QTest::addColumn<qsizetype>("clusterAt");
    QTest::addColumn<QString>("cluster");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("end");
    const QString marks = QString::fromUtf16(u"e\u0301\u0302");
    const QString pair = QString::fromUtf16(u"\U0001F600");
    const QString flag = QString::fromUtf16(u"\U0001F1E9\U0001F1EA");
    QTest::newRow("no cluster at the edges") << qsizetype{100} << marks << qsizetype{244} << qsizetype{756};
    QTest::newRow("a cluster that ends at the start edge")
        << qsizetype{241} << marks << qsizetype{244} << qsizetype{756};
    QTest::newRow("a cluster that starts at the start edge")
        << qsizetype{244} << marks << qsizetype{244} << qsizetype{756};
    QTest::newRow("combining marks across the start edge")
        << qsizetype{243} << marks << qsizetype{243} << qsizetype{756};
    QTest::newRow("combining marks just inside the start edge")
        << qsizetype{242} << marks << qsizetype{242} << qsizetype{756};
    QTest::newRow("a surrogate pair across the start edge")
        << qsizetype{243} << pair << qsizetype{243} << qsizetype{756};
    QTest::newRow("a flag across the start edge") << qsizetype{241} << flag << qsizetype{241} << qsizetype{756};
    QTest::newRow("a cluster that ends at the end edge") << qsizetype{753} << marks << qsizetype{244} << qsizetype{756};
    QTest::newRow("a cluster that starts at the end edge")
        << qsizetype{756} << marks << qsizetype{244} << qsizetype{756};
    QTest::newRow("combining marks across the end edge") << qsizetype{755} << marks << qsizetype{244} << qsizetype{755};
    QTest::newRow("combining marks just inside the end edge")
        << qsizetype{754} << marks << qsizetype{244} << qsizetype{754};
    QTest::newRow("a surrogate pair across the end edge") << qsizetype{755} << pair << qsizetype{244} << qsizetype{755};
    QTest::newRow("a flag across the end edge") << qsizetype{753} << flag << qsizetype{244} << qsizetype{753};
  }

  void inputMethodWindowKeepsClustersWhole() {
    QFETCH(qsizetype, clusterAt);
    QFETCH(QString, cluster);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, end);
    QString text(1000, u'7');
    text.replace(clusterAt, cluster.size(), cluster);
    QCOMPARE(text.size(), qsizetype{1000});
    posfilter::LineEditModel model;
    model.setText(text);
    model.moveCursor(500, false);
    const posfilter::SurroundingText window = posfilter::surroundingTextOf(model);
    QCOMPARE(window.start, start);
    QCOMPARE(window.end, end);
    // What the input method reads is that window, the caret inside it.
    const auto answer = [&](Qt::InputMethodQuery query) { return *posfilter::answerTextQuery(model, query); };
    QCOMPARE(answer(Qt::ImSurroundingText).toString(), text.mid(start, end - start));
    QCOMPARE(answer(Qt::ImCursorPosition).value<qsizetype>(), 500 - start);
  }
};

QTEST_MAIN(LineEditHolesTest)
#include "t_edit_holes_test.moc"
