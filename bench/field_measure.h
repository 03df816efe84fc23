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

// Needs a QApplication. Throws when the field does not do what a figure
// needs (the caret not where it should be, a paste that did not arrive, no
// repaint): such a figure would mean nothing.
FieldFigures MeasureField(FieldFactory create, const QString& text, const FieldLimits& limits);

}  // namespace posfilter::bench
