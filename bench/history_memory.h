// What the line edit's undo history costs in memory when a long text is
// replaced whole again and again: six pastes over everything, then six
// undos, in the editing model alone (no window, no layout).
#pragma once

#include <cstddef>
#include <ostream>

namespace posfilter::bench {

struct HistoryMemoryFigures {
  std::size_t size = 0;  // units of the text and of each paste
  // Resident memory beyond what the field and the pasted text held before
  // the first paste: its peak, and what stays after the last undo.
  std::size_t peakGrowthBytes = 0;
  std::size_t finalGrowthBytes = 0;
  // The most the history counted, and its bound at that moment.
  long long mostHistoryBytes = 0;
  long long boundAtMost = 0;
  int undosTaken = 0;  // of the six, those that had a step to take back
};

HistoryMemoryFigures MeasureHistoryMemory(std::size_t size);
void PrintHistoryMemory(std::ostream& out, const HistoryMemoryFigures& figures);

}  // namespace posfilter::bench
