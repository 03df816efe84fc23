// What a screen reader sees of our line edit, against what it sees of a
// QLineEdit: the units of text around every offset, the state, and the
// events that tell of typing, caret moves and selection, caught by an
// update handler as a screen reader's bridge would receive them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "t_edit.h"
#include "t_edit_accessible.h"
#include "text_units.h"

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
// The first event that our field sends when its text `before` is replaced
// by `after`, or "<none>".
std::string FirstEventOfSetText(const QString& before, const QString& after) {
  std::vector<std::string> events;
  Shown<TEdit> ours;
  ours.edit->setText(before);
  gEvents = &events;
  ours.edit->setText(after);
  gEvents = nullptr;
  return events.empty() ? "<none>" : events.front();
}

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
    EXPECT_EQ(FirstEventOfSetText(row.before, row.after), row.event) << row.name;
  }
}

// What an interface answers to one call, and the field's state after it.
using Call = std::function<std::string(QAccessibleInterface*, int offset)>;

std::string Unit(const QString& text, int start, int end) {
  return "\"" + Escaped(text) + "\" " + std::to_string(start) + "-" + std::to_string(end);
}

std::string State(QAccessibleInterface* iface) {
  QAccessibleTextInterface* text = iface->textInterface();
  int start = 0;
  int end = 0;
  text->selection(0, &start, &end);
  return "\"" + Escaped(text->text(0, text->characterCount())) + "\" caret " + std::to_string(text->cursorPosition()) +
         " selection " + std::to_string(start) + "-" + std::to_string(end);
}

template <typename Ask>
Call Around(Ask ask, QAccessible::TextBoundaryType boundary) {
  return [=](QAccessibleInterface* iface, int offset) {
    int start = 0;
    int end = 0;
    const QString unit = (iface->textInterface()->*ask)(offset, boundary, &start, &end);
    return Unit(unit, start, end);
  };
}

// A change of any size is announced where it is, its text cut at the
// bound: what reaches the bus stays small, whatever the size of the text.
TEST_F(AccessibilityTest, ALongChangeIsAnnouncedCutAtTheBound) {
  const QString ones(3 * kMostAnnounced, u'1');
  const std::string announced(kMostAnnounced, '1');
  const struct {
    const char* name;
    QString before;
    QString after;
    std::string event;
  } rows[] = {
      {"set into an empty field", u""_qs, ones, "inserted " + announced + " at 0"},
      {"all taken away", ones, u""_qs, "removed " + announced + " at 0"},
      {"replaced after a shared start", u"7"_qs + ones, u"7"_qs + QString(ones).fill(u'2'),
       "replaced " + announced + " by " + std::string(kMostAnnounced, '2') + " at 1"},
  };
  if (!Listening()) {
    GTEST_SKIP() << "no accessibility bus: run under with_accessibility_bus.sh in an X server";
  }
  for (const auto& row : rows) {
    EXPECT_EQ(FirstEventOfSetText(row.before, row.after), row.event) << row.name;
  }
}

// Every entry point of the text interfaces, asked at offsets outside the
// text «12 -3» (caret at 2): each answers at once, with nothing, and
// changes nothing it should not. A row gives the answer wanted at each
// offset; none (nullptr) stands for QLineEdit's there. QLineEdit's is not
// asked where its own arithmetic overflows (an end less the minimum), nor
// for -1 and -2 with words, which stand for the end and the caret and
// where its walk never returns; its editing puts spaces after the text
// or counts a negative offset from the end, where ours is cut to the text.
TEST_F(AccessibilityTest, OffsetsOutsideTheTextAreAnsweredAtOnce) {
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  const QString text = u"12 -3"_qs;
  const int offsets[] = {kMin, -2, -1, static_cast<int>(text.size()) + 1, kMax};
  using Text = QAccessibleTextInterface;
  const auto state = [](const Call& call) {
    return [=](QAccessibleInterface* i, int o) {
      (void)call(i, o);
      return State(i);
    };
  };
  constexpr const char* kUnchanged = "\"12 -3\" caret 2 selection -1--1";
  struct Row {
    const char* name;
    Call call;
    std::array<const char*, 5> wanted;
  };
  const std::vector<Row> rows = {
      {"characterRect",
       [](QAccessibleInterface* i, int o) { return i->textInterface()->characterRect(o).isNull() ? "none" : "a box"; },
       {}},
      {"text from the offset to the end",
       [](QAccessibleInterface* i, int o) { return Escaped(i->textInterface()->text(o, 5)); },
       {"12 -3"}},
      {"text from the start to the offset",
       [](QAccessibleInterface* i, int o) { return Escaped(i->textInterface()->text(0, o)); },
       {}},
      {"character at", Around(&Text::textAtOffset, QAccessible::CharBoundary), {}},
      {"word at",
       Around(&Text::textAtOffset, QAccessible::WordBoundary),
       {nullptr, "\" -\" 2-4", "\"\" 5-5", nullptr, nullptr}},
      {"line at", Around(&Text::textAtOffset, QAccessible::LineBoundary), {}},
      {"character before", Around(&Text::textBeforeOffset, QAccessible::CharBoundary), {}},
      {"word before", Around(&Text::textBeforeOffset, QAccessible::WordBoundary), {}},
      {"character after", Around(&Text::textAfterOffset, QAccessible::CharBoundary), {}},
      {"word after", Around(&Text::textAfterOffset, QAccessible::WordBoundary), {}},
      {"attributes",
       [](QAccessibleInterface* i, int o) {
         int start = 0;
         int end = 0;
         const QString attributes = i->textInterface()->attributes(o, &start, &end);
         return Unit(attributes, start, end);
       },
       {}},
      {"selection numbered",
       [](QAccessibleInterface* i, int o) {
         int start = 0;
         int end = 0;
         i->textInterface()->selection(o, &start, &end);
         return std::to_string(start) + "-" + std::to_string(end);
       },
       {}},
      {"setCursorPosition",
       state([](QAccessibleInterface* i, int o) {
         i->textInterface()->setCursorPosition(o);
         return "";
       }),
       {}},
      {"setSelection from the offset",
       state([](QAccessibleInterface* i, int o) {
         i->textInterface()->setSelection(0, o, 3);
         return "";
       }),
       {}},
      {"setSelection to the offset",
       state([](QAccessibleInterface* i, int o) {
         i->textInterface()->setSelection(0, 1, o);
         return "";
       }),
       {"\"12 -3\" caret 0 selection 0-1"}},
      {"removeSelection numbered",
       state([](QAccessibleInterface* i, int o) {
         i->textInterface()->setSelection(0, 1, 3);
         i->textInterface()->removeSelection(o);
         return "";
       }),
       {}},
      {"scrollToSubstring",
       state([](QAccessibleInterface* i, int o) {
         i->textInterface()->scrollToSubstring(o, o);
         return "";
       }),
       {}},
      {"deleteText from the offset",
       state([](QAccessibleInterface* i, int o) {
         i->editableTextInterface()->deleteText(o, 1);
         return "";
       }),
       {"\"2 -3\" caret 0 selection -1--1", "\"2 -3\" caret 0 selection -1--1", "\"2 -3\" caret 0 selection -1--1",
        kUnchanged, kUnchanged}},
      {"deleteText to the offset",
       state([](QAccessibleInterface* i, int o) {
         i->editableTextInterface()->deleteText(4, o);
         return "";
       }),
       {kUnchanged, kUnchanged, kUnchanged, "\"12 -\" caret 4 selection -1--1", "\"12 -\" caret 4 selection -1--1"}},
      {"insertText",
       state([](QAccessibleInterface* i, int o) {
         i->editableTextInterface()->insertText(o, u"7"_qs);
         return "";
       }),
       {"\"712 -3\" caret 1 selection -1--1", "\"712 -3\" caret 1 selection -1--1",
        "\"712 -3\" caret 1 selection -1--1", "\"12 -37\" caret 6 selection -1--1",
        "\"12 -37\" caret 6 selection -1--1"}},
      {"replaceText",
       state([](QAccessibleInterface* i, int o) {
         i->editableTextInterface()->replaceText(o, o, u"7"_qs);
         return "";
       }),
       {"\"712 -3\" caret 1 selection -1--1", "\"712 -3\" caret 1 selection -1--1",
        "\"712 -3\" caret 1 selection -1--1", "\"12 -37\" caret 6 selection -1--1",
        "\"12 -37\" caret 6 selection -1--1"}},
  };
  for (const Row& row : rows) {
    for (std::size_t index = 0; index < std::size(offsets); ++index) {
      const int offset = offsets[index];
      Shown<TEdit> ours;
      ours.edit->setText(text);
      ours.edit->setCursorPosition(2);
      const std::string ourAnswer = row.call(QAccessible::queryAccessibleInterface(ours.edit), offset);
      std::string wanted;
      if (row.wanted[index] != nullptr) {
        wanted = row.wanted[index];
      } else {
        Shown<QLineEdit> theirs;
        theirs.edit->setText(text);
        theirs.edit->setCursorPosition(2);
        wanted = row.call(QAccessible::queryAccessibleInterface(theirs.edit), offset);
      }
      EXPECT_EQ(ourAnswer, wanted) << row.name << " at " << offset;
    }
  }
}

// Positions past what an int counts are reported as INT_MAX, never as a
// negative number; -1, no such unit, stays.
TEST(InterfaceOffsetTest, ClampedToWhatAnIntCounts) {
  constexpr qsizetype kIntMax = std::numeric_limits<int>::max();
  const struct {
    const char* name;
    qsizetype position;
    int offset;
  } rows[] = {
      {"no such unit", -1, -1},
      {"the start", 0, 0},
      {"the last an int counts", kIntMax, std::numeric_limits<int>::max()},
      {"one past it", kIntMax + 1, std::numeric_limits<int>::max()},
      {"4 Gi units", qsizetype{1} << 32, std::numeric_limits<int>::max()},
      {"4 Gi units and one, whose low half is 1", (qsizetype{1} << 32) + 1, std::numeric_limits<int>::max()},
      {"the most a qsizetype holds", std::numeric_limits<qsizetype>::max(), std::numeric_limits<int>::max()},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(interfaceOffset(row.position), row.offset) << row.name;
  }
}

// What a change event carries: the whole change up to the bound, cut
// there between characters past it.
TEST(AnnouncedTest, CutBetweenCharactersAtTheBound) {
  const QString digits(kMostAnnounced + 1, u'1');
  QString pairAcross = QString(kMostAnnounced - 1, u'1') + u"\U0001F600"_qs;
  QString pairBefore = QString(kMostAnnounced - 2, u'1') + u"\U0001F600"_qs + u'1';
  const struct {
    const char* name;
    QString text;
    qsizetype announced;
  } rows[] = {
      {"one digit", u"7"_qs, 1},
      {"as long as the bound", digits.left(kMostAnnounced), kMostAnnounced},
      {"one past the bound", digits, kMostAnnounced},
      {"a pair across the bound", pairAcross, kMostAnnounced - 1},
      {"a pair that ends at the bound", pairBefore, kMostAnnounced},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(announced(row.text).size(), row.announced) << row.name;
  }
}

}  // namespace
}  // namespace posfilter
