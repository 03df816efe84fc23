// What a screen reader sees of our line edit, against what it sees of a
// QLineEdit: the units of text around every offset, the state, and the
// events that tell of typing, caret moves and selection, caught by an
// update handler as a screen reader's bridge would receive them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "t_edit.h"

namespace posfilter {
namespace {

std::string Escaped(const QString& text) {
  std::string out;
  for (QChar unit : text) {
    if (unit.unicode() >= 0x20 && unit.unicode() < 0x7f) {
      out += static_cast<char>(unit.unicode());
    } else {
      out += QString::asprintf("<%04X>", unit.unicode()).toStdString();
    }
  }
  return out;
}

// Each event as one line: its kind, where, and what it carries.
std::vector<std::string>* gEvents = nullptr;

void Record(QAccessibleEvent* event) {
  if (gEvents == nullptr || qobject_cast<QWidget*>(event->object()) == nullptr ||
      qobject_cast<QWidget*>(event->object())->isWindow()) {
    return;
  }
  switch (event->type()) {
    case QAccessible::TextInserted: {
      auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
      gEvents->push_back("inserted " + Escaped(e->textInserted()) + " at " + std::to_string(e->changePosition()));
      break;
    }
    case QAccessible::TextRemoved: {
      auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
      gEvents->push_back("removed " + Escaped(e->textRemoved()) + " at " + std::to_string(e->changePosition()));
      break;
    }
    case QAccessible::TextUpdated: {
      auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
      gEvents->push_back("replaced " + Escaped(e->textRemoved()) + " by " + Escaped(e->textInserted()) + " at " +
                         std::to_string(e->changePosition()));
      break;
    }
    case QAccessible::TextSelectionChanged: {
      auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
      gEvents->push_back("selection " + std::to_string(e->selectionStart()) + "-" + std::to_string(e->selectionEnd()));
      break;
    }
    case QAccessible::TextCaretMoved: {
      auto* e = static_cast<QAccessibleTextCursorEvent*>(event);
      gEvents->push_back("caret " + std::to_string(e->cursorPosition()));
      break;
    }
    default:
      break;
  }
}

class AccessibilityTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt's bridge switches on once it reaches the accessibility bus.
    QDeadlineTimer deadline(std::chrono::seconds(10));
    while (!QAccessible::isActive() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QAccessible::installUpdateHandler(Record);
  }
  static void TearDownTestSuite() { QAccessible::installUpdateHandler(nullptr); }

  // Events reach the handler only while Qt's bridge is on: under the
  // offscreen platform there is none.
  static bool Listening() { return QAccessible::isActive(); }
};

// A field shown and focused in a window of its own.
template <typename Edit>
struct Shown {
  Shown() {
    window.resize(200, 40);
    edit = new Edit(&window);
    edit->setGeometry(20, 10, 121, 21);
    if constexpr (std::is_same_v<Edit, QLineEdit>) {
      edit->setMaxLength(std::numeric_limits<int>::max());
    }
    window.show();
    window.activateWindow();
    edit->setFocus();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  QAccessibleTextInterface* Text() const { return QAccessible::queryAccessibleInterface(edit)->textInterface(); }
  QWidget window;
  Edit* edit = nullptr;
};

// The unit at, before and after every offset, for characters and words,
// as QLineEdit's interface gives them.
TEST_F(AccessibilityTest, UnitsAroundEveryOffsetAreQLineEdits) {
  const QString texts[] = {
      u"12 -3 45"_qs,
      u" -"_qs,
      u"1  --  2"_qs,
      u"a.b, c"_qs,
      u"a\U0001F600 b"_qs,
      u"e\u0301 x\u0308"_qs,
      u"\u05d0\u05d1 12 \u0627\u0644"_qs,
      u"-"_qs,
      u"1\n2 3\n"_qs,
      u""_qs,
  };
  for (const QString& text : texts) {
    Shown<TEdit> ours;
    Shown<QLineEdit> theirs;
    ours.edit->setText(text);
    theirs.edit->setText(text);
    for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::LineBoundary}) {
      for (int offset = 0; offset <= text.size(); ++offset) {
        using Ask = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
        const std::pair<const char*, Ask> asks[] = {{"at", &QAccessibleTextInterface::textAtOffset},
                                                    {"before", &QAccessibleTextInterface::textBeforeOffset},
                                                    {"after", &QAccessibleTextInterface::textAfterOffset}};
        for (const auto& [name, ask] : asks) {
          SCOPED_TRACE("text \"" + Escaped(text) + "\", " + name + " offset " + std::to_string(offset) + ", boundary " +
                       std::to_string(boundary));
          int ourStart = 0;
          int ourEnd = 0;
          const QString ourUnit = (ours.Text()->*ask)(offset, boundary, &ourStart, &ourEnd);
          // QLineEdit never returns from the word at the text's end, nor
          // from the word at its start when that is spaces or punctuation:
          // its walk to the unit's edges runs past the text's ends. Ours
          // stops there.
          const bool leadingRun = offset == 0 && !text.isEmpty() && !text.at(0).isLetterOrNumber();
          if (ask == asks[0].second && boundary == QAccessible::WordBoundary && !text.isEmpty() &&
              (offset == text.size() || leadingRun)) {
            EXPECT_EQ(ourStart, offset == 0 ? 0 : ourStart);
            EXPECT_LE(ourStart, offset);
            EXPECT_EQ(offset == 0 ? ourEnd > 0 : ourEnd == text.size(), true);
            continue;
          }
          int theirStart = 0;
          int theirEnd = 0;
          const QString theirUnit = (theirs.Text()->*ask)(offset, boundary, &theirStart, &theirEnd);
          EXPECT_EQ(Escaped(ourUnit), Escaped(theirUnit));
          EXPECT_EQ(std::make_pair(ourStart, ourEnd), std::make_pair(theirStart, theirEnd));
        }
      }
    }
  }
}

// An editable text of one line, focused where the field is.
TEST_F(AccessibilityTest, StateIsAnEditableTextOfOneLine) {
  Shown<TEdit> ours;
  const QAccessible::State state = QAccessible::queryAccessibleInterface(ours.edit)->state();
  EXPECT_FALSE(state.multiLine);
  EXPECT_TRUE(state.editable);
  EXPECT_TRUE(state.focusable);
  EXPECT_TRUE(state.focused);
}

// The events of each step, ours against QLineEdit's.
TEST_F(AccessibilityTest, EventsAsQLineEditSendsThem) {
  struct Row {
    const char* name;
    QString text;
    int cursor;
    std::function<void(QWidget*)> steps;
  };
  const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const char* typed = "") {
    return [=](QWidget* w) { QTest::sendKeyEvent(QTest::Click, w, k, QString::fromLatin1(typed), modifiers); };
  };
  const std::vector<Row> rows = {
      {"typed", "12", 2, key(Qt::Key_5, Qt::NoModifier, "5")},
      {"backspace", "12", 2, key(Qt::Key_Backspace)},
      {"delete in the middle", "123", 1, key(Qt::Key_Delete)},
      {"caret left", "12", 2, key(Qt::Key_Left)},
      {"home", "12 3", 4, key(Qt::Key_Home)},
      {"shift+left selects", "12", 2, key(Qt::Key_Left, Qt::ShiftModifier)},
      {"shift+home selects", "12 3", 4,
       [=](QWidget* w) {
         key(Qt::Key_Left, Qt::ShiftModifier)(w);
         key(Qt::Key_Home, Qt::ShiftModifier)(w);
       }},
      {"a selection given up by a caret move", "12 3", 4,
       [=](QWidget* w) {
         key(Qt::Key_Left, Qt::ShiftModifier)(w);
         key(Qt::Key_Right)(w);
       }},
      {"a selection given up by Home", "12 3", 4,
       [=](QWidget* w) {
         key(Qt::Key_Left, Qt::ShiftModifier)(w);
         key(Qt::Key_Home)(w);
       }},
      {"a selection typed over", "12 3", 4,
       [=](QWidget* w) {
         key(Qt::Key_Left, Qt::ShiftModifier)(w);
         key(Qt::Key_7, Qt::NoModifier, "7")(w);
       }},
      {"select all", "12 3", 4, key(Qt::Key_A, Qt::ControlModifier)},
  };
  if (!Listening()) {
    GTEST_SKIP() << "no accessibility bus: run under with_accessibility_bus.sh in an X server";
  }
  for (const Row& row : rows) {
    std::vector<std::vector<std::string>> events(2);
    Shown<TEdit> ours;
    Shown<QLineEdit> theirs;
    ours.edit->setText(row.text);
    ours.edit->setCursorPosition(row.cursor);
    theirs.edit->setText(row.text);
    theirs.edit->setCursorPosition(row.cursor);
    gEvents = &events[0];
    row.steps(ours.edit);
    gEvents = &events[1];
    row.steps(theirs.edit);
    gEvents = nullptr;
    EXPECT_EQ(events[0], events[1]) << row.name;
  }
}

// A change event carries whole characters: the part that a change leaves
// alone is cut away at a character's boundary, never inside a surrogate
// pair.
TEST_F(AccessibilityTest, ChangesAreCutBetweenCharacters) {
  struct Row {
    const char* name;
    QString before;
    QString after;
    std::string event;
  };
  const Row rows[] = {
      {"the low half of a pair differs", u"a\U0001F600"_qs, u"a\U0001F601"_qs,
       "replaced <D83D><DE00> by <D83D><DE01> at 1"},
      {"the high half of a pair differs", u"\U0001F600a"_qs, u"\U0001F900a"_qs,
       "replaced <D83D><DE00> by <D83E><DD00> at 0"},
      {"a pair added after a pair of the same high half", u"\U0001F600"_qs, u"\U0001F600\U0001F601"_qs,
       "inserted <D83D><DE01> at 2"},
      {"a digit changed", u"123"_qs, u"193"_qs, "replaced 2 by 9 at 1"},
  };
  if (!Listening()) {
    GTEST_SKIP() << "no accessibility bus: run under with_accessibility_bus.sh in an X server";
  }
  for (const Row& row : rows) {
    std::vector<std::string> events;
    Shown<TEdit> ours;
    ours.edit->setText(row.before);
    gEvents = &events;
    ours.edit->setText(row.after);
    gEvents = nullptr;
    ASSERT_FALSE(events.empty()) << row.name;
    EXPECT_EQ(events.front(), row.event) << row.name;
  }
}

}  // namespace
}  // namespace posfilter
