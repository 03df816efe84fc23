// The main window under Qt's offscreen platform: its stored layout, what
// each key does in both fields, the filter run on a click, and the box that
// shows a failure.
#include <sys/resource.h>
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "descriptor_reserve.h"
#include "error_text.h"
#include "errors.h"
#include "filter_run.h"
#include "host_file.h"
#include "memory_reserve.h"
#include "parallel_settings.h"
#include "t_application.h"
#include "unit1.h"

using posfilter::Application;
using posfilter::TForm1;

namespace {

struct Keystroke {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  QString text;  // what the key carries on X11
};
using Keystrokes = QList<Keystroke>;

Keystroke Key(Qt::Key key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return {key, modifiers, text};
}

void Press(QWidget* widget, const Keystrokes& keystrokes) {
  for (const Keystroke& stroke : keystrokes) {
    QTest::sendKeyEvent(QTest::Click, widget, stroke.key, stroke.text, stroke.modifiers);
  }
}

QByteArray FileBytes(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    return "<missing>";
  }
  return file.readAll();
}

// The override cursor at this moment, if any.
std::optional<Qt::CursorShape> OverrideCursor() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor != nullptr ? std::optional(cursor->shape()) : std::nullopt;
}

// What a failure box showed. The box is read and dismissed from a timer,
// since it runs its own modal loop inside the click.
struct BoxSeen {
  QString title;  // as the window system shows it
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  Qt::TextFormat textFormat = Qt::AutoText;  // of the label that shows the text
  QString textRead;                          // the label as a screen reader reads it
  std::optional<Qt::CursorShape> cursor;     // the override cursor while the box is up
};

BoxSeen SeenOf(QMessageBox* box) {
  auto* label = box->findChild<QLabel*>("qt_msgbox_label");
  QAccessibleInterface* read = label != nullptr ? QAccessible::queryAccessibleInterface(label) : nullptr;
  return {box->windowHandle() != nullptr ? box->windowHandle()->title() : "<no window>",
          box->text(),
          box->icon(),
          box->standardButtons(),
          label != nullptr ? label->textFormat() : Qt::AutoText,
          read != nullptr ? read->text(QAccessible::Name) : "<no label>",
          OverrideCursor()};
}

// Watches for the box from a repeating timer while it lives; the box's own
// modal loop keeps the timer running.
class BoxCatcher {
 public:
  BoxCatcher() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible()) {
          seen_ = SeenOf(box);
          box->button(QMessageBox::Ok)->click();
        }
      }
    });
    timer_.start(10);
  }

  const std::optional<BoxSeen>& Seen() const { return seen_; }

 private:
  QTimer timer_;
  std::optional<BoxSeen> seen_;
};

// The process's mapped address space, in bytes.
qint64 AddressSpace() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) {
    return -1;
  }
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmSize:")) {
      return line.mid(7).trimmed().split(' ').front().toLongLong() * 1024;
    }
  }
  return -1;
}

qsizetype OpenDescriptors() { return QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size(); }

// Lowers this process's descriptor limit so that `room` more can be opened,
// while it lives.
class DescriptorRoom {
 public:
  explicit DescriptorRoom(int room) {
    QVERIFY(getrlimit(RLIMIT_NOFILE, &previous_) == 0);
    const int lowestFree = dup(0);
    QVERIFY(lowestFree >= 0 && close(lowestFree) == 0);
    const rlimit lowered{static_cast<rlim_t>(lowestFree + room), previous_.rlim_max};
    QVERIFY(setrlimit(RLIMIT_NOFILE, &lowered) == 0);
  }
  ~DescriptorRoom() { setrlimit(RLIMIT_NOFILE, &previous_); }
  DescriptorRoom(const DescriptorRoom&) = delete;
  DescriptorRoom& operator=(const DescriptorRoom&) = delete;

 private:
  rlimit previous_{};
};

// Notes the override cursor at every file the run opens, through the file
// layer's host-call seam, while it lives.
class CursorAtEachOpen {
 public:
  CursorAtEachOpen() : previous_(posfilter::host::UseCalls(kRecording)) { seen_.clear(); }
  ~CursorAtEachOpen() { posfilter::host::UseCalls(previous_); }
  CursorAtEachOpen(const CursorAtEachOpen&) = delete;
  CursorAtEachOpen& operator=(const CursorAtEachOpen&) = delete;

  // The cursor at each open of a working file, in order.
  static const std::vector<std::optional<Qt::CursorShape>>& Seen() { return seen_; }

 private:
  static inline std::vector<std::optional<Qt::CursorShape>> seen_;
  static inline const posfilter::host::Calls kRecording = [] {
    posfilter::host::Calls calls = posfilter::host::RealCalls();
    calls.open = [](const char* path, int flags, mode_t mode) {
      if (QByteArray(path) != "/dev/null") {  // the descriptor reserve's
        seen_.push_back(OverrideCursor());
      }
      return posfilter::host::RealCalls().open(path, flags, mode);
    };
    return calls;
  }();
  const posfilter::host::Calls& previous_;
};

}  // namespace

Q_DECLARE_METATYPE(Keystrokes)

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(directory_.isValid());
    QVERIFY(QDir::setCurrent(directory_.path()));
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    form_.reset();
    for (const char* name : {"t1.txt", "t2.txt"}) {
      QDir(directory_.path()).remove(name);
      QDir(directory_.path()).rmdir(name);
    }
  }

  void storedLayout() {
    QCOMPARE(form_->windowTitle(), QString("Form1"));
    QCOMPARE(form_->frameGeometry(), QRect(192, 125, 331, 480));
    QCOMPARE(form_->font().family(), QString("MS Sans Serif"));
    QCOMPARE(form_->font().pixelSize(), 11);
    QCOMPARE(form_->palette().color(QPalette::Window), form_->palette().color(QPalette::Button));

    struct Control {
      QWidget* widget;
      QRect geometry;
      QString accessibleName;
    };
    const Control controls[] = {
        {form_->Edit1, {32, 16, 121, 21}, "Numbers"},
        {form_->Edit2, {32, 56, 121, 21}, "Positive numbers"},
        {form_->Button1, {112, 104, 75, 25}, "Button1"},
    };
    for (const Control& control : controls) {
      QCOMPARE(control.widget->geometry(), control.geometry);
      QCOMPARE(control.widget->accessibleName(), control.accessibleName);
      QCOMPARE(control.widget->parentWidget(), form_.get());
    }
    QCOMPARE(form_->Edit1->text(), QString());
    QCOMPARE(form_->Edit2->text(), QString());
    QCOMPARE(form_->Button1->text(), QString("Button1"));
    // Neither field is read-only: the edit has no such mode to be set in.
    QCOMPARE(form_->Edit1->metaObject()->indexOfProperty("readOnly"), -1);
    QCOMPARE(form_->Edit2->metaObject()->indexOfProperty("readOnly"), -1);
    QVERIFY(!form_->Button1->isDefault());
    QVERIFY(!form_->Button1->autoDefault());
  }

  void tabMovesFocusInTabOrder() {
    form_->Edit1->setText("12");
    form_->Edit1->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->Edit2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->Button1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form_->Edit2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form_->Edit1);
    QCOMPARE(form_->Edit1->text(), QString("12"));
  }

  // Each row starts from "12" with the cursor at the end and the clipboard
  // holding "99", and presses its keys in each field.
  void keys_data() {
    QTest::addColumn<Keystrokes>("keys");
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("edit2");
    QTest::addColumn<QString>("clipboard");

    const Keystroke home = Key(Qt::Key_Home);
    const Keystroke selectToEnd = Key(Qt::Key_End, {}, Qt::ShiftModifier);
    const Keystroke five = Key(Qt::Key_5, "5");
    QTest::newRow("digit") << Keystrokes{five} << "125"
                           << "12"
                           << "99";
    QTest::newRow("space") << Keystrokes{Key(Qt::Key_Space, " ")} << "12 "
                           << "12"
                           << "99";
    QTest::newRow("minus") << Keystrokes{Key(Qt::Key_Minus, "-")} << "12-"
                           << "12"
                           << "99";
    QTest::newRow("backspace") << Keystrokes{Key(Qt::Key_Backspace, "\b")} << "1"
                               << "12"
                               << "99";
    QTest::newRow("letter") << Keystrokes{Key(Qt::Key_A, "a")} << "12"
                            << "12"
                            << "99";
    QTest::newRow("capital") << Keystrokes{Key(Qt::Key_A, "A", Qt::ShiftModifier)} << "12"
                             << "12"
                             << "99";
    QTest::newRow("plus") << Keystrokes{Key(Qt::Key_Plus, "+", Qt::ShiftModifier)} << "12"
                          << "12"
                          << "99";
    QTest::newRow("period") << Keystrokes{Key(Qt::Key_Period, ".")} << "12"
                            << "12"
                            << "99";
    QTest::newRow("comma") << Keystrokes{Key(Qt::Key_Comma, ",")} << "12"
                           << "12"
                           << "99";
    QTest::newRow("non-ASCII letter") << Keystrokes{Key(Qt::Key_Eacute, "\u00e9")} << "12"
                                      << "12"
                                      << "99";
    QTest::newRow("full-width digit") << Keystrokes{Key(Qt::Key_unknown, "\uff15")} << "12"
                                      << "12"
                                      << "99";
    QTest::newRow("enter") << Keystrokes{Key(Qt::Key_Return, "\r")} << "12"
                           << "12"
                           << "99";
    QTest::newRow("escape") << Keystrokes{Key(Qt::Key_Escape, "\x1b")} << "12"
                            << "12"
                            << "99";
    QTest::newRow("ctrl+v") << Keystrokes{Key(Qt::Key_V, "\x16", Qt::ControlModifier)} << "12"
                            << "12"
                            << "99";
    QTest::newRow("ctrl+a then digit") << Keystrokes{Key(Qt::Key_A, "\x01", Qt::ControlModifier), five} << "125"
                                       << "12"
                                       << "99";
    // Character 8 kept by the filter is Backspace, whichever key typed it.
    QTest::newRow("ctrl+h is backspace") << Keystrokes{Key(Qt::Key_H, "\b", Qt::ControlModifier)} << "1"
                                         << "12"
                                         << "99";
    QTest::newRow("ctrl+z after digit") << Keystrokes{five, Key(Qt::Key_Z, "\x1a", Qt::ControlModifier)} << "125"
                                        << "12"
                                        << "99";
    QTest::newRow("ctrl+c on a selection")
        << Keystrokes{home, selectToEnd, Key(Qt::Key_C, "\x03", Qt::ControlModifier)} << "12"
        << "12"
        << "99";
    QTest::newRow("left then digit") << Keystrokes{Key(Qt::Key_Left), five} << "152"
                                     << "12"
                                     << "99";
    QTest::newRow("home then digit") << Keystrokes{home, five} << "512"
                                     << "12"
                                     << "99";
    QTest::newRow("home then delete") << Keystrokes{home, Key(Qt::Key_Delete, "\x7f")} << "2"
                                      << "2"
                                      << "99";
    QTest::newRow("shift+insert pastes") << Keystrokes{Key(Qt::Key_Insert, {}, Qt::ShiftModifier)} << "1299"
                                         << "1299"
                                         << "99";
    QTest::newRow("ctrl+insert copies") << Keystrokes{home, selectToEnd, Key(Qt::Key_Insert, {}, Qt::ControlModifier)}
                                        << "12"
                                        << "12"
                                        << "12";
  }

  void keys() {
    QFETCH(Keystrokes, keys);
    QFETCH(QString, edit1);
    QFETCH(QString, edit2);
    QFETCH(QString, clipboard);
    const std::pair<posfilter::TEdit*, QString> fields[] = {{form_->Edit1, edit1}, {form_->Edit2, edit2}};
    for (const auto& [field, expected] : fields) {
      QApplication::clipboard()->setText("99");
      field->setText("12");
      field->setFocus();
      field->end(false);
      Press(field, keys);
      QCOMPARE(field->text(), expected);
      QCOMPARE(QApplication::clipboard()->text(), clipboard);
    }
    QVERIFY2(!QFile::exists("t1.txt"), "no key may start the filter run");
  }

  // Text committed by an input method passes the same filters; a commit
  // that the filter drops changes nothing, its replacement included, and
  // an empty commit that deletes is a Backspace to the filter.
  void inputMethod_data() {
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replaceFrom");  // relative to the caret
    QTest::addColumn<int>("replaceLength");
    QTest::addColumn<QString>("edit1");
    QTest::newRow("digits") << "34" << 0 << 0 << "1234";
    QTest::newRow("mixed") << "3a4" << 0 << 0 << "1234";
    QTest::newRow("letters") << "abc" << 0 << 0 << "12";
    QTest::newRow("arabic digit") << "\u0663" << 0 << 0 << "12";
    QTest::newRow("digit replacing one character") << "3" << -1 << 1 << "13";
    QTest::newRow("dropped letter replacing one character") << "x" << -1 << 1 << "12";
    QTest::newRow("empty commit deleting one character") << "" << -1 << 1 << "1";
  }

  void inputMethod() {
    QFETCH(QString, commit);
    QFETCH(int, replaceFrom);
    QFETCH(int, replaceLength);
    QFETCH(QString, edit1);
    for (posfilter::TEdit* field : {form_->Edit1, form_->Edit2}) {
      field->setText("12");
      field->setFocus();
      QInputMethodEvent event;
      event.setCommitString(commit, replaceFrom, replaceLength);
      QApplication::sendEvent(field, &event);
      QCOMPARE(field->text(), field == form_->Edit1 ? edit1 : QString("12"));
    }
  }

  // Edit1 is filled as typed where it can be, and as pasted where typing
  // could not produce the text.
  void click_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("edit2");
    QTest::addColumn<QByteArray>("numbersFile");
    QTest::addColumn<QString>("box");  // the failure box's text, empty when none

    QTest::newRow("example") << "3 -1 7"
                             << "3,7" << QByteArray("3\r\n7\r\n") << "";
    QTest::newRow("empty") << ""
                           << "" << QByteArray() << "";
    QTest::newRow("mixed") << "12 -3 0 5"
                           << "12,5" << QByteArray("12\r\n5\r\n") << "";
    QTest::newRow("runs of spaces") << "  4   2"
                                    << "4,2" << QByteArray("4\r\n2\r\n") << "";
    QTest::newRow("spelling kept") << "007 +8"
                                   << "007,+8" << QByteArray("007\r\n+8\r\n") << "";
    QTest::newRow("nothing accepted") << "-1 0"
                                      << "" << QByteArray() << "";
    QTest::newRow("inner minus") << "3 5-3 4"
                                 << "previous" << QByteArray("3\r\n") << "'5-3' is not a valid integer value.";
    QTest::newRow("letter") << "1 x 2"
                            << "previous" << QByteArray("1\r\n") << "'x' is not a valid integer value.";
    QTest::newRow("non-ASCII") << "1 \u00e9"
                               << "previous" << QByteArray("1\r\n") << "'\u00e9' is not a valid integer value.";
    QTest::newRow("pasted line break") << "5\n6"
                                       << "previous" << QByteArray() << "'5\n6' is not a valid integer value.";
    const QString nul(QChar(0));
    QTest::newRow("NUL byte") << "1 a" + nul + "b 2"
                              << "previous" << QByteArray("1\r\n") << "'a" + nul + "b' is not a valid integer value.";
    // Markup in a token is shown as it stands, never rendered.
    QTest::newRow("bold tag") << "1 <b>7</b>"
                              << "previous" << QByteArray("1\r\n") << "'<b>7</b>' is not a valid integer value.";
    QTest::newRow("line break tag") << "<br>2"
                                    << "previous" << QByteArray() << "'<br>2' is not a valid integer value.";
    QTest::newRow("entity") << "&amp;"
                            << "previous" << QByteArray() << "'&amp;' is not a valid integer value.";
    QTest::newRow("image tag") << "<img\tsrc=dot.png>"
                               << "previous" << QByteArray() << "'<img\tsrc=dot.png>' is not a valid integer value.";
  }

  void click() {
    QFETCH(QString, input);
    QFETCH(QString, edit2);
    QFETCH(QByteArray, numbersFile);
    QFETCH(QString, box);
    form_->Edit2->setText("previous");
    form_->Edit1->setFocus();
    static const QRegularExpression typable("^[0-9 -]*$");
    if (typable.match(input).hasMatch()) {
      QTest::keyClicks(form_->Edit1, input);
    } else {
      form_->Edit1->setText(input);
    }
    QCOMPARE(form_->Edit1->text(), input);
    const BoxCatcher catcher;
    {
      const CursorAtEachOpen cursors;
      QTest::mouseClick(form_->Button1, Qt::LeftButton);
      // The run shows the busy cursor, and it is gone once the run is.
      QVERIFY(!cursors.Seen().empty());
      for (const std::optional<Qt::CursorShape>& cursor : cursors.Seen()) {
        QCOMPARE(cursor, Qt::WaitCursor);
      }
      QCOMPARE(OverrideCursor(), std::nullopt);
    }
    QCOMPARE(form_->Edit2->text(), edit2);
    QCOMPARE(FileBytes("t1.txt"), input.toUtf8() + ' ');
    QCOMPARE(FileBytes("t2.txt"), numbersFile);
    if (box.isEmpty()) {
      QVERIFY(!catcher.Seen().has_value());
      return;
    }
    QVERIFY(catcher.Seen().has_value());
    QCOMPARE(catcher.Seen()->text, box);
    QCOMPARE(catcher.Seen()->textFormat, Qt::PlainText);
    QCOMPARE(catcher.Seen()->textRead, box);
    QCOMPARE(catcher.Seen()->title, Application->Title());
    QCOMPARE(catcher.Seen()->icon, QMessageBox::Critical);
    QCOMPARE(catcher.Seen()->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(catcher.Seen()->cursor, std::nullopt);
  }

  void fileFailureIsShownAndTheNextClickRunsNormally() {
    QVERIFY(QDir().mkdir("t1.txt"));
    form_->Edit1->setText("3 -1 7");
    form_->Edit2->setText("previous");
    {
      const BoxCatcher catcher;
      QTest::mouseClick(form_->Button1, Qt::LeftButton);
      QVERIFY(catcher.Seen().has_value());
      QCOMPARE(catcher.Seen()->text, QString("File access denied."));
    }
    QCOMPARE(form_->Edit2->text(), QString("previous"));
    QVERIFY(QDir().rmdir("t1.txt"));
    const BoxCatcher catcher;
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QVERIFY(!catcher.Seen().has_value());
    QCOMPARE(form_->Edit2->text(), QString("3,7"));
  }

  void enterAndEscapeDoNotPressTheButton() {
    form_->Edit1->setText("3");
    form_->Edit1->setFocus();
    QTest::sendKeyEvent(QTest::Click, form_->Edit1, Qt::Key_Return, "\r", Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Click, form_->Edit1, Qt::Key_Escape, "\x1b", Qt::NoModifier);
    form_->Button1->setFocus();
    QTest::sendKeyEvent(QTest::Click, form_->Button1, Qt::Key_Return, "\r", Qt::NoModifier);
    QVERIFY(!QFile::exists("t1.txt"));
    QTest::keyClick(form_->Button1, Qt::Key_Space);  // a focused button still takes Space
    QCOMPARE(form_->Edit2->text(), QString("3"));
  }

  void largeInputIsKeptWhole() {
    QString input;
    QString expected;
    for (int i = 0; i < 50000; ++i) {
      input += "1 ";
      expected += "1,";
    }
    expected.chop(1);
    form_->Edit1->setText(input);
    QCOMPARE(form_->Edit1->text().size(), 100000);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(form_->Edit2->text(), expected);
    QCOMPARE(FileBytes("t1.txt").size(), 100001);
  }

  // The path's bytes as the file system holds them.
  void title_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << QByteArray("/usr/bin/posfilter") << "posfilter";
    QTest::newRow("extension") << QByteArray("/opt/PosFilter.Old.exe") << "Posfilter";
    QTest::newRow("no directory") << QByteArray("POSFILTER") << "Posfilter";
    QTest::newRow("dot in directory") << QByteArray("/a.b/run") << "run";
    QTest::newRow("only an extension") << QByteArray("/opt/.EXE") << "";
    QTest::newRow("non-ASCII capitals") << QByteArray("/opt/\xC3\x89TAT.x") << "\u00c9tat";
    QTest::newRow("letter beyond 16 bits")
        << QByteArray("/opt/\xF0\x90\x90\x80\xF0\x90\x90\x80") << "\U00010400\U00010428";
    // Bytes that are not UTF-8 decode as Qt decodes any file name.
    QTest::newRow("name not UTF-8") << QByteArray("/opt/\xC9TAT.x") << "\ufffdtat";
    QTest::newRow("folder not UTF-8") << QByteArray("/opt/\xFF\xFE/POSFILTER.EXE") << "Posfilter";
    QTest::newRow("window-modified placeholder") << QByteArray("/opt/Pos[*]Filter.exe") << "Pos[*]filter";
  }

  void title() {
    QFETCH(QByteArray, path);
    QFETCH(QString, title);
    QCOMPARE(posfilter::TitleFromExecutable(path), title);
  }

  // Qt reads "[*]" in a window title as its window-modified mark; the box
  // shows the title as it is.
  void boxTitleShowsPlaceholders_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("one") << QByteArray("/opt/Pos[*]Filter") << "Pos[*]filter";
    QTest::newRow("two in a row") << QByteArray("/opt/[*][*]") << "[*][*]";
    QTest::newRow("three apart") << QByteArray("/opt/A[*]B[*][*]") << "A[*]b[*][*]";
  }

  void boxTitleShowsPlaceholders() {
    QFETCH(QByteArray, path);
    QFETCH(QString, title);
    const auto restore = qScopeGuard([] { Application->Initialize(); });
    Application->Initialize(path);
    QCOMPARE(Application->Title(), title);
    form_->Edit1->setText("x");
    const BoxCatcher catcher;
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QVERIFY(catcher.Seen().has_value());
    QCOMPARE(catcher.Seen()->title, title);
  }

  // The reserve keeps what it could take back and takes the rest on its
  // next try; one that cannot be taken at all leaves nothing open.
  void descriptorReserve() {
#ifdef POSFILTER_SANITIZE
    // The sanitizers' runtime probes memory through a pipe of its own, which
    // it cannot open while the limit leaves no descriptor free.
    QSKIP("needs free descriptors of its own under the sanitizers");
#endif
    const qsizetype before = OpenDescriptors();
    bool refused = false;
    try {
      const DescriptorRoom room(2);
      const posfilter::DescriptorReserve tooMany(4);
    } catch (const posfilter::EInOutError& error) {
      refused = error.Message() == "Too many open files";
    }
    QVERIFY(refused);
    QCOMPARE(OpenDescriptors(), before);

    posfilter::DescriptorReserve reserve(4);
    QCOMPARE(OpenDescriptors(), before + 4);
    reserve.Release();
    QCOMPARE(reserve.Held(), 0);
    QCOMPARE(OpenDescriptors(), before);
    {
      const DescriptorRoom room(3);
      QVERIFY_THROWS_EXCEPTION(posfilter::EInOutError, reserve.Retake());
    }
    QCOMPARE(reserve.Held(), 3);
    reserve.Retake();
    QCOMPARE(reserve.Held(), 4);
    QCOMPARE(OpenDescriptors(), before + 4);
  }

  // A click that runs out of memory shows a box as any other failure does,
  // and the program goes on.
  void outOfMemoryIsShownAsABox() {
    form_->Edit2->setText("previous");
    const auto restore = qScopeGuard([this, handler = form_->Button1->OnClick] { form_->Button1->OnClick = handler; });
    form_->Button1->OnClick = [](QObject*) { throw std::bad_alloc(); };
    {
      const BoxCatcher catcher;
      QTest::mouseClick(form_->Button1, Qt::LeftButton);
      QVERIFY(catcher.Seen().has_value());
      QCOMPARE(catcher.Seen()->text, QString("Out of memory."));
      QCOMPARE(catcher.Seen()->icon, QMessageBox::Critical);
    }
    QCOMPARE(form_->Edit2->text(), QString("previous"));
  }

  // Memory that runs out inside Qt's own handling of an event, where no
  // handler of the program's is on the stack (an accessibility client's
  // insert that Qt pads, a drop), is a box too, not an abort; the field
  // keeps its text and the next event is handled as usual.
  void outOfMemoryInQtsOwnCodeIsShownAsABox() {
    form_->Edit1->setText("3 -1 7");
    class RunsOutOfMemory : public QObject {
     protected:
      bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::User) {
          throw std::bad_alloc();
        }
        return QObject::eventFilter(watched, event);
      }
    } filter;
    form_->Edit1->installEventFilter(&filter);
    {
      const BoxCatcher catcher;
      QEvent event(QEvent::User);
      QCOMPARE(QCoreApplication::sendEvent(form_->Edit1, &event), false);
      QVERIFY(catcher.Seen().has_value());
      QCOMPARE(catcher.Seen()->text, QString("Out of memory."));
    }
    form_->Edit1->removeEventFilter(&filter);
    QCOMPARE(form_->Edit1->text(), QString("3 -1 7"));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(form_->Edit2->text(), QString("3,7"));
  }

  // A click whose result is Edit2's text already (the same numbers again)
  // is compared with it as "t2.txt" is read and not held twice: Edit2 must
  // end as setting the same text leaves it, and a result that differs must
  // still replace it. Each click is made with windows small enough for the
  // comparison, and with the plain read, and the two must agree.
  void aResultEqualToEdit2sTextLeavesWhatSetTextWould() {
    struct State {
      QString text;
      qsizetype cursor = 0;
      QString selected;
      bool undo = false;
      int textChanges = 0;
      int cursorMoves = 0;
      QByteArray numbersFile;
      bool operator==(const State&) const = default;
    };
    const auto clicks = [this](std::size_t window) -> std::vector<State> {
      posfilter::ParallelSettings settings;
      settings.compareWindow = window;
      const posfilter::ParallelSettings previous = posfilter::UseParallelSettings(settings);
      const auto restore = qScopeGuard([&] { posfilter::UseParallelSettings(previous); });
      std::vector<State> states;
      form_->Edit2->setText(QString());
      form_->Edit1->setText("12 -3 0 5 7 88 9 10 11 12");
      for (const QString& edit2 : {QString(), QString("12,5,7,88,9,10,11,12"), QString("12,5,7,88,9,10,11,1")}) {
        if (!edit2.isEmpty()) {
          form_->Edit2->setText(edit2);
        }
        form_->Edit2->end(false);
        form_->Edit2->insert("x");  // something to undo
        form_->Edit2->backspace();
        form_->Edit2->setSelection(1, 4);
        const QSignalSpy textChanges(form_->Edit2, &posfilter::TEdit::textChanged);
        const QSignalSpy cursorMoves(form_->Edit2, &posfilter::TEdit::cursorPositionChanged);
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        states.push_back({form_->Edit2->text(), form_->Edit2->cursorPosition(), form_->Edit2->selectedText(),
                          form_->Edit2->isUndoAvailable(), static_cast<int>(textChanges.count()),
                          static_cast<int>(cursorMoves.count()), FileBytes("t2.txt")});
      }
      return states;
    };
    const std::vector<State> plain = clicks(std::size_t{16} << 20);
    QCOMPARE(plain.back().text, QString("12,5,7,88,9,10,11,12"));
    QCOMPARE(plain.back().numbersFile, QByteArray("12\r\n5\r\n7\r\n88\r\n9\r\n10\r\n11\r\n12\r\n"));
    QCOMPARE(plain[1].textChanges, 0);
    QCOMPARE(plain[2].textChanges, 1);
    QVERIFY(clicks(4) == plain);
  }

  // The reserve maps its memory at once, lets it go and takes it back.
  void memoryReserve() {
    constexpr std::size_t kBytes = std::size_t{64} << 20U;
    const qint64 before = AddressSpace();
    posfilter::MemoryReserve reserve(kBytes);
    QVERIFY(reserve.Held());
    QVERIFY2(AddressSpace() - before >= qint64{kBytes}, "the reserve is mapped");
    reserve.Release();
    QVERIFY(!reserve.Held());
    QVERIFY2(AddressSpace() - before < qint64{kBytes}, "the reserve is unmapped");
    reserve.Release();  // nothing held: nothing to do
    reserve.Retake();
    QVERIFY(reserve.Held());
    QVERIFY(AddressSpace() - before >= qint64{kBytes});
  }

  // Each row's token is shown in the box as `shown`; the cut never splits a
  // character, and a line break weighs kLineBreakCost.
  void elidedToken_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("shown");
    using posfilter::kTokenKeptAtEachEnd;
    using posfilter::kTokenShownWhole;
    const auto elided = [](const QString& head, qsizetype leftOut, const QString& tail) {
      return head + QString("\u2026[%1 characters left out]\u2026").arg(leftOut) + tail;
    };
    const auto digits = [](qsizetype count) { return QString(count, u'7'); };
    const qsizetype whole = kTokenShownWhole;
    const qsizetype kept = kTokenKeptAtEachEnd;
    QTest::newRow("short") << "5-3"
                           << "5-3";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("just under the limit") << digits(whole - 1) << digits(whole - 1);
    QTest::newRow("at the limit") << digits(whole) << digits(whole);
    QTest::newRow("just over the limit") << digits(whole + 1)
                                         << elided(digits(kept), whole + 1 - 2 * kept, digits(kept));
    const QString twoBytes(whole + 1, u'\u00e9');
    QTest::newRow("two-byte characters") << twoBytes
                                         << elided(twoBytes.left(kept), whole + 1 - 2 * kept, twoBytes.right(kept));
    QTest::newRow("two-byte characters at the limit") << QString(whole, u'\u00e9') << QString(whole, u'\u00e9');
    // A four-byte character on either side of each cut.
    const QString face("\U0001F600");
    const QString mixed = digits(kept - 1) + face + face + digits(20) + face + face + digits(kept - 1);
    QTest::newRow("four-byte characters at the cuts")
        << mixed << elided(digits(kept - 1) + face, 22, face + digits(kept - 1));
    QTest::newRow("a column of numbers") << QString("1\n").repeated(8) << elided("1\n1\n1", 7, "1\n1\n");
    QTest::newRow("line breaks within the limit") << QString("1\n").repeated(7) << QString("1\n").repeated(7);
    const QString nul(QChar(0));
    QTest::newRow("NUL bytes are characters")
        << QString(nul + "7").repeated(40)
        << elided(QString(nul + "7").repeated(12), 32, QString(nul + "7").repeated(12));
    // The boundaries pinned in numbers, not in the constants: 64 characters
    // are shown whole, 65 keep 24 at each end, and a line break weighs 8.
    const QString sevens64(64, u'7');
    QTest::newRow("64 characters, whole") << sevens64 << sevens64;
    QTest::newRow("65 characters, 17 left out")
        << QString(65, u'7') << QString(24, u'7') + "\u2026[17 characters left out]\u2026" + QString(24, u'7');
    QTest::newRow("a line break and 56 characters weigh 64, whole")
        << "\n" + QString(56, u'7') << "\n" + QString(56, u'7');
    QTest::newRow("a line break and 57 characters weigh 65, 17 left out")
        << "\n" + QString(57, u'7')
        << "\n" + QString(16, u'7') + "\u2026[17 characters left out]\u2026" + QString(24, u'7');
    QTest::newRow("a line break at the end weighs 8 of the tail")
        << QString(57, u'7') + "\n"
        << QString(24, u'7') + "\u2026[17 characters left out]\u2026" + QString(16, u'7') + "\n";
    QTest::newRow("a line break that the head cannot hold")
        << QString(23, u'7') + "\n" + QString(41, u'7')
        << QString(23, u'7') + "\u2026[18 characters left out]\u2026" + QString(24, u'7');
    QTest::newRow("ten million") << digits(10'000'000)
                                 << digits(kept) + "\u2026[9,999,952 characters left out]\u2026" + digits(kept);
  }

  void elidedToken() {
    QFETCH(QString, token);
    QFETCH(QString, shown);
    const QByteArray bytes = token.toUtf8();
    QCOMPARE(
        QString::fromStdString(posfilter::ElidedToken({bytes.constData(), static_cast<std::size_t>(bytes.size())})),
        shown);
  }

  // The box elides a long token in the middle of its message; the failure
  // that the run raises keeps the whole message.
  void longTokenIsElidedInTheBoxOnly() {
    const QString token = QString(30, u'1') + "x" + QString(69, u'2');
    form_->Edit1->setText("5 " + token);
    const BoxCatcher catcher;
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QVERIFY(catcher.Seen().has_value());
    QCOMPARE(catcher.Seen()->text, "'" + QString(24, u'1') + "\u2026[52 characters left out]\u2026" +
                                       QString(24, u'2') + "' is not a valid integer value.");
    const std::string input = token.toStdString();
    try {
      posfilter::RunFilter(input, [](std::string_view) {});
      QFAIL("the run should fail");
    } catch (const posfilter::EConvertError& error) {
      QCOMPARE(QString::fromStdString(error.Message()), "'" + token + "' is not a valid integer value");
    }
  }

  // While a box is open, a screen reader's Press on the button is refused,
  // as a mouse click on the window behind the box is.
  void pressBehindTheBoxIsRefused() {
    form_->Edit1->setText("x");
    form_->Edit2->setText("previous");
    int boxes = 0;
    bool blocked = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr || !box->isVisible() || box->property("pressed").toBool()) {
          continue;
        }
        box->setProperty("pressed", true);
        ++boxes;
        blocked = form_->Button1->blockedByModalWindow();
        form_->Edit1->setText("5");
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(form_->Button1);
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press clicks after a moment; the box goes after it has.
        QTimer::singleShot(400, box, [box] { box->button(QMessageBox::Ok)->click(); });
      }
    });
    timer.start(10);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QTest::qWait(500);  // a press let through would click now at the latest
    QCOMPARE(boxes, 1);
    QVERIFY(blocked);
    QCOMPARE(form_->Edit2->text(), QString("previous"));
    QVERIFY(!form_->Button1->blockedByModalWindow());
    // Once the box is gone the press works again.
    QAccessible::queryAccessibleInterface(form_->Button1)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(form_->Edit2->text(), QString("5"));
  }

  // A screen reader is handed U+2400 for each NUL, at the same offsets.
  void nulReachesAScreenReaderAsItsSymbol() {
    const QString nul(QChar(0));
    form_->Edit1->setText("1" + nul + "2 " + nul);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(form_->Edit1);
    QAccessibleTextInterface* text = accessible->textInterface();
    QCOMPARE(accessible->text(QAccessible::Value), QString("1\u24002 \u2400"));
    QCOMPARE(text->characterCount(), 5);
    QCOMPARE(text->text(0, 5), QString("1\u24002 \u2400"));
    QCOMPARE(text->text(1, 3), QString("\u24002"));
    int start = -1;
    int end = -1;
    QCOMPARE(text->textAtOffset(1, QAccessible::CharBoundary, &start, &end), QString("\u2400"));
    QCOMPARE(std::pair(start, end), std::pair(1, 2));
    QCOMPARE(text->textBeforeOffset(2, QAccessible::CharBoundary, &start, &end), QString("\u2400"));
    QCOMPARE(std::pair(start, end), std::pair(1, 2));
    QCOMPARE(text->textAfterOffset(3, QAccessible::CharBoundary, &start, &end), QString("\u2400"));
    QCOMPARE(std::pair(start, end), std::pair(4, 5));
    QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), QString("1\u24002 \u2400"));
    QCOMPARE(form_->Edit1->text(), "1" + nul + "2 " + nul);  // the field itself keeps its NULs
  }

  void displayedErrorText_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("letter") << QByteArray("I/O error 32") << QByteArray("I/O error 32.");
    QTest::newRow("period") << QByteArray("Done.") << QByteArray("Done.");
    QTest::newRow("comma is below period") << QByteArray("a,") << QByteArray("a,");
    QTest::newRow("slash is above period") << QByteArray("a/") << QByteArray("a/.");
    QTest::newRow("space") << QByteArray("a ") << QByteArray("a ");
    QTest::newRow("non-ASCII") << QByteArray("'\xC3\xA9") << QByteArray("'\xC3\xA9.");
  }

  void displayedErrorText() {
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, shown);
    QCOMPARE(QByteArray::fromStdString(posfilter::DisplayedErrorText(message.toStdString())), shown);
  }

  // Start-up as the program does it: the first form created is the main
  // form, the loop shows it, and closing it ends the loop.
  void closingTheMainFormEndsTheLoop() {
    form_.reset();  // the loop ends when its last window closes
    Application->CreateForm(posfilter::Form1);
    QCOMPARE(Application->MainForm(), posfilter::Form1);
    bool shown = false;
    QTimer::singleShot(0, [&shown] {
      shown = posfilter::Form1->isVisible();
      posfilter::Form1->close();
    });
    QCOMPARE(Application->Run(), 0);
    QVERIFY(shown);
  }

 private:
  QTemporaryDir directory_;
  std::unique_ptr<TForm1> form_;
};

int main(int argc, char* argv[]) {
  posfilter::TApplication application(argc, argv);
  Application->Initialize();
  MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
