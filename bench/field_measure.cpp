/*
 * Measures one edit field holding one text: its memory, its idle cost and the time of each action
 * with the repaint that follows. MeasureField runs all steps on a single widget, so their order
 * counts: memory needs the fresh field, the caret keys need the unchanged text, typing then alters
 * it, and setText and paste start from a cleared field. Each timing hands TimeRepeated a
 * preparation, the action and a check, and the checks compare a shared paint count with the one
 * noted before the action.
 */
#include "field_measure.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "process_usage.h"

namespace posfilter::bench {

namespace {

// Counts the paint events of a widget and of its children, whichever of
// them does the painting.
class PaintCounter : public QObject {
 public:
  // A filter on the application object sees the events of its widgets before they do, so children
  // the field creates later are counted without a filter of their own.
  explicit PaintCounter(QWidget* widget) : widget_(widget) { QCoreApplication::instance()->installEventFilter(this); }
  ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
  PaintCounter(const PaintCounter&) = delete;
  PaintCounter& operator=(const PaintCounter&) = delete;

  [[nodiscard]] std::size_t Count() const { return count_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The isWidgetType test is what makes the static_cast below valid.
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
      auto* painted = static_cast<QWidget*>(watched);
      if (painted == widget_ || widget_->isAncestorOf(painted)) {
        ++count_;
      }
    }
    // Returning true would swallow the event, and the widget would not paint.
    return false;
  }

 private:
  // Not owned; it must outlive the counter, which reads it at each paint event.
  QWidget* widget_;
  std::size_t count_ = 0;
};

// Runs the event loop for a while, timers and all.
void RunEventLoop(double seconds) {
  QEventLoop loop;
  // The time is cut to whole milliseconds, 0.3 s becoming 300. The loop sleeps between events
  // instead of polling, so waiting adds next to nothing to the CPU time measured around it.
  QTimer::singleShot(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)), &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

void Require(bool condition, const std::string& what) {
  if (!condition) {
    throw std::runtime_error(what);
  }
}

void ProcessPending() { QCoreApplication::processEvents(); }

void PressKey(QWidget* edit, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QWidget* target = QApplication::focusWidget();
  // Without this check a key could go to some other widget, and the timing would say nothing about
  // the field.
  Require(target != nullptr && (target == edit || edit->isAncestorOf(target)), "the field lost the keyboard focus");
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  // sendEvent delivers at once and does not take ownership, so the events can live on the stack.
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &release);
}

void ShowFocused(QWidget& window, QWidget* edit) {
  // The main window's font and the field's size there.
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  window.setFont(font);
  window.resize(185, 53);
  edit->setGeometry(32, 16, 121, 21);
  window.show();
  window.activateWindow();
  edit->setFocus(Qt::OtherFocusReason);
  QElapsedTimer waited;
  waited.start();
  // Activation comes from the window system as an event, so the loop must keep processing events;
  // it gives up after 5 seconds.
  while (!(window.isActiveWindow() && edit->hasFocus())) {
    Require(waited.elapsed() < 5000, "the field's window did not become active with the field focused");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  ProcessPending();
}

// The text must not be empty, as the memory figures are divided by its length, and idleSeconds
// must be long enough for at least one blink.
FieldFigures MeasureField(FieldFactory create, const QString& text, const FieldLimits& limits) {
  FieldFigures figures;
  figures.size = static_cast<std::size_t>(text.size());

  QWidget window;
  const FieldCalls field = create(&window);
  QWidget* const edit = field.widget;
  ShowFocused(window, edit);
  const PaintCounter paints(edit);

  // Memory first, on a fresh field: what the field keeps of a text handed
  // over as a paste brings it, a copy of its own (included in the peak).
  ReleaseFreeHeap();
  // Read after the free heap was given back: the field could otherwise reuse pages that are
  // already resident, and its growth would look too small.
  const auto before = static_cast<double>(ResidentBytes());
  ResetPeakResident();
  {
    // Copying the QString itself would only share its buffer. The block ends before the held
    // memory is read, so this copy counts there only if the field still shares it.
    const QString copy(text.constData(), text.size());
    QElapsedTimer took;
    took.start();
    field.setText(copy);
    ProcessPending();
    figures.slowestSeconds = static_cast<double>(took.nsecsElapsed()) * 1e-9;
  }
  // repaint() paints at once, so what painting allocates is in the figures below.
  edit->repaint();
  ReleaseFreeHeap();
  const auto characters = static_cast<double>(text.size());
  // Growth of 4,000,000 bytes for 1,000,000 characters gives 4.0.
  figures.heldBytesPerCharacter = (static_cast<double>(ResidentBytes()) - before) / characters;
  figures.peakBytesPerCharacter = (static_cast<double>(PeakResidentBytes()) - before) / characters;
  // Compared only after both readings, so that a string built for the comparison is in neither.
  Require(field.text() == text, "the field does not hold the text it was given");

  // Idle with the caret blinking at the end of the text.
  field.setCursorPosition(text.size());
  RunEventLoop(0.3);  // let what the text started settle first
  const std::size_t paintsBefore = paints.Count();
  const double cpuBefore = ProcessCpuSeconds();
  QElapsedTimer idle;
  idle.start();
  RunEventLoop(limits.idleSeconds);
  // The loop may overrun its limit, so the share is taken of the measured time: 0.03 s of CPU in 3
  // s is 0.01.
  figures.idleSeconds = static_cast<double>(idle.nsecsElapsed()) * 1e-9;
  figures.idleCpuShare = (ProcessCpuSeconds() - cpuBefore) / figures.idleSeconds;
  figures.idlePaints = paints.Count() - paintsBefore;
  Require(figures.idlePaints > 0, "the caret did not blink: no repaint while idle");

  std::size_t paintsAtStart = 0;
  const auto noteStart = [&] { paintsAtStart = paints.Count(); };
  const auto requireRepaint = [&](const char* what) {
    Require(paints.Count() > paintsAtStart, std::string(what) + " was not followed by a repaint");
  };

  figures.repaint = TimeRepeated(
      limits.runs, noteStart, [&] { edit->repaint(); }, [&] { requireRepaint("repaint()"); });

  // The caret keys, each from the other end of the text.
  qsizetype length = text.size();
  // Each run puts the caret back to `from`, since the run before left it at `to`. The events of
  // that move are handled before noteStart, so its repaint cannot pass for the key's.
  const auto timeCaretKey = [&](const char* name, Qt::Key key, Qt::KeyboardModifiers modifiers, qsizetype from,
                                qsizetype to) {
    const bool selects = (modifiers & Qt::ShiftModifier) != 0;
    return TimeRepeated(
        limits.runs,
        [&] {
          field.setCursorPosition(from);
          ProcessPending();
          noteStart();
        },
        [&] {
          PressKey(edit, key, modifiers);
          ProcessPending();
        },
        [&] {
          Require(field.cursorPosition() == to && field.hasSelectedText() == selects,
                  std::string(name) + " did not move the caret where it should, selecting as it should");
          requireRepaint(name);
        });
  };
  figures.home = timeCaretKey("Home", Qt::Key_Home, Qt::NoModifier, length, 0);
  figures.end = timeCaretKey("End", Qt::Key_End, Qt::NoModifier, 0, length);
  figures.shiftHome = timeCaretKey("Shift+Home", Qt::Key_Home, Qt::ShiftModifier, length, 0);
  // The selection of the last run is still in place here, so the full comparison is made once and
  // outside the timing.
  Require(field.selectedText() == text, "Shift+Home did not select the whole text");

  // A typed digit at the end, in the middle and at the start; every one
  // lands where the caret was, and the text must show them all.
  std::vector<qsizetype> typedAt;
  // `where` is asked anew in each run because the text grows by a digit each time: three runs at
  // the end of 10 characters type at 10, 11 and 12, and the middle then starts at 13 / 2 = 6.
  const auto timeTyping = [&](const std::function<qsizetype()>& where) {
    qsizetype position = 0;
    return TimeRepeated(
        limits.runs,
        [&] {
          position = where();
          field.setCursorPosition(position);
          ProcessPending();
          noteStart();
        },
        [&] {
          PressKey(edit, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
          ProcessPending();
        },
        [&] {
          Require(field.cursorPosition() == position + 1, "a typed digit did not move the caret past it");
          requireRepaint("a typed digit");
          typedAt.push_back(position);
          ++length;
        });
  };
  figures.typedAtEnd = timeTyping([&] { return length; });
  figures.typedInMiddle = timeTyping([&] { return length / 2; });
  figures.typedAtStart = timeTyping([] { return qsizetype{0}; });
  QString typed = text;
  // The digits must be inserted in the order they were typed, as each position was taken in a text
  // that already held the earlier ones.
  for (const qsizetype position : typedAt) {
    typed.insert(position, QLatin1Char('5'));
  }
  Require(field.text() == typed, "the text after typing is not the text with the typed digits");

  // The whole text at once into an empty field: setText, and a paste.
  const auto emptyField = [&] {
    // The repaint caused by clearing is handled before the count is noted, so only the one from
    // the new text satisfies the check.
    field.clear();
    ProcessPending();
    noteStart();
  };
  figures.setText = TimeRepeated(
      limits.runs, emptyField,
      [&] {
        field.setText(text);
        ProcessPending();
      },
      [&] {
        // Only the length is compared in each run; the pasted text is compared in full once, after
        // its last run.
        Require(field.text().size() == text.size(), "setText did not set the whole text");
        requireRepaint("setText");
      });
  QGuiApplication::clipboard()->setText(text);
  figures.paste = TimeRepeated(
      limits.runs, emptyField,
      [&] {
        PressKey(edit, Qt::Key_Insert, Qt::ShiftModifier);
        ProcessPending();
      },
      [&] {
        Require(field.text().size() == text.size(), "Shift+Insert did not paste the whole text");
        requireRepaint("the paste");
      });
  Require(field.text() == text, "the pasted text is not the clipboard's");
  QGuiApplication::clipboard()->clear();

  // slowestSeconds already holds the first setText of the memory step, so that run counts as well.
  for (const Sample* sample : {&figures.typedAtEnd, &figures.typedInMiddle, &figures.typedAtStart, &figures.home,
                               &figures.end, &figures.shiftHome, &figures.repaint, &figures.setText, &figures.paste}) {
    figures.slowestSeconds = std::max(figures.slowestSeconds, sample->seconds);
  }
  return figures;
}

}  // namespace posfilter::bench
