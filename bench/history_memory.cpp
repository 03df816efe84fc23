/*
 * Measures how far undo history raises resident memory in a LineEditModel, and prints the result.
 * The model is filled before the memory baseline is taken; then the pastes and undos run, with the
 * history checked after each step. A history past its bound ends the measurement with an
 * exception, so returned figures come from a run that kept within it.
 */
#include "history_memory.h"

#include <QString>
#include <stdexcept>
#include <string>

#include "field_table.h"
#include "line_edit_model.h"
#include "pasted_text.h"
#include "process_usage.h"

namespace posfilter::bench {

namespace {

constexpr int kReplacements = 6;

std::string Megabytes(long long bytes) { return std::to_string((bytes + 500'000) / 1'000'000) + " MB"; }

}  // namespace

// The size must be at least 1, since each paste rewrites the first character.
HistoryMemoryFigures MeasureHistoryMemory(std::size_t size) {
  HistoryMemoryFigures figures;
  figures.size = size;
  const std::string numbers = PastedNumbers(size);
  QString pasted = QString::fromLatin1(numbers.data(), static_cast<qsizetype>(size));
  LineEditModel model;
  model.setText(pasted);

  ReleaseFreeHeap();
  const std::size_t baseline = ResidentBytes();
  ResetPeakResident();
  auto track = [&model, &figures] {
    // The bound follows the model's present size, so it is worked out anew at each step: a text of
    // 1000000 units allows 2000000 bytes plus kHistoryMargin.
    const long long bound = 2 * static_cast<long long>(model.size()) + LineEditModel::kHistoryMargin;
    if (model.historyBytes() > bound) {
      throw std::runtime_error("the history holds " + std::to_string(model.historyBytes()) +
                               " bytes, past its bound of " + std::to_string(bound));
    }
    if (model.historyBytes() >= figures.mostHistoryBytes) {
      figures.mostHistoryBytes = model.historyBytes();
      figures.boundAtMost = bound;
    }
  };
  for (int i = 1; i <= kReplacements; ++i) {
    pasted[0] = QChar(u'0' + i);  // each paste a text of its own, in the same buffer
    model.selectAll();
    model.paste(pasted);
    track();
  }
  for (int i = 0; i < kReplacements; ++i) {
    // Asked before undo(), which may use up the last step; an undo without a step still runs and
    // is tracked, but is not counted.
    if (model.isUndoAvailable()) ++figures.undosTaken;
    model.undo();
    track();
  }
  ReleaseFreeHeap();
  figures.peakGrowthBytes = PeakResidentBytes() - baseline;
  const std::size_t now = ResidentBytes();
  // Resident memory can end below the baseline, and the unsigned difference would then wrap to a
  // huge number.
  figures.finalGrowthBytes = now > baseline ? now - baseline : 0;
  return figures;
}

void PrintHistoryMemory(std::ostream& out, const HistoryMemoryFigures& figures) {
  out << "Undo history, " << kReplacements << " pastes of " << SizeName(figures.size) << " over everything, then "
      << kReplacements << " undos (the editing model alone): peak resident memory "
      << Megabytes(static_cast<long long>(figures.peakGrowthBytes)) << " over what the field and the pasted text held, "
      << Megabytes(static_cast<long long>(figures.finalGrowthBytes)) << " at the end; the history held at most "
      << Megabytes(figures.mostHistoryBytes) << " against its bound of " << Megabytes(figures.boundAtMost)
      << " (the text at 2 bytes a unit plus " << (LineEditModel::kHistoryMargin >> 20) << " MiB); "
      << figures.undosTaken << " of the " << kReplacements << " undos had a step to take back.\n";
}

}  // namespace posfilter::bench
