// One edit type holding one text, measured as a user meets it: a field of
// the main window's size, shown and focused in a window of its own, and
// every figure with the repaint that follows.
#pragma once

#include <QString>
#include <cstddef>
#include <string>

#include "field_calls.h"
#include "repeated_timing.h"

namespace posfilter::bench {

struct FieldFigures {
  std::size_t size = 0;        // characters
  std::string skippedBecause;  // empty when measured
  Sample typedAtEnd;
  Sample typedInMiddle;
  Sample typedAtStart;
  Sample home;
  Sample end;
  Sample shiftHome;
  Sample repaint;
  Sample setText;
  Sample paste;
  double heldBytesPerCharacter = 0;  // resident memory the field keeps
  double peakBytesPerCharacter = 0;  // its peak while taking the text
  double idleCpuShare = 0;           // of one core, the caret blinking
  std::size_t idlePaints = 0;
  double idleSeconds = 0;
  // The slowest timed run of any figure, to judge the next size by.
  double slowestSeconds = 0;
};

struct FieldLimits {
  RunLimits runs;
  double idleSeconds = 3;  // of the event loop, for the idle CPU
};

// Throws std::runtime_error with `what` unless `condition` holds.
void Require(bool condition, const std::string& what);

// Handles what is pending: above all the update that a change posted, so
// that a figure includes the repaint a user waits for.
void ProcessPending();

// A key pressed and released, sent where the keyboard's focus is, as the
// window system would; the edit may hand its focus to a part of itself.
void PressKey(QWidget* edit, int key, Qt::KeyboardModifiers modifiers, const QString& text = {});

// Gives `window` the main window's font and size and `edit` the field's
// place there, shows the window and waits until it is active and the edit
// has the focus, so that the caret blinks as in the program.
void ShowFocused(QWidget& window, QWidget* edit);

// Needs a QApplication. Throws when the field does not do what a figure
// needs (the caret not where it should be, a paste that did not arrive, no
// repaint): such a figure would mean nothing.
FieldFigures MeasureField(FieldFactory create, const QString& text, const FieldLimits& limits);

}  // namespace posfilter::bench
