/*
 * Prints the benchmark's figures as Markdown tables on a stream. The figures come one struct per
 * text size, while a table is written line by line, so PrintFieldTable keeps a list of row names
 * with a function that draws each row's cell from a column. Skipped sizes still fill their cells,
 * which keeps the table's shape, and their reasons follow below it; PrintClickTable gives the
 * reason within the row.
 */
#include "field_table.h"

#include <cstdio>
#include <functional>

namespace posfilter::bench {

namespace {

constexpr std::size_t kKB = 1000;
constexpr std::size_t kMB = 1000 * kKB;

// `format` must take exactly one double. Text beyond 63 characters is cut, and snprintf still ends
// it with a null.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Duration(double seconds) {
  if (seconds < 1e-3) {
    return Format("%.3f ms", seconds * 1e3);
  }
  if (seconds < 1) {
    return Format("%.1f ms", seconds * 1e3);
  }
  return Format("%.2f s", seconds);
}

}  // namespace

std::string Timed(const Sample& sample) {
  std::string cell = Duration(sample.seconds);
  // Three runs or more get no note; two add " (2 runs)".
  if (sample.runs < 3) {
    cell += sample.runs == 1 ? " (1 run)" : " (" + std::to_string(sample.runs) + " runs)";
  }
  return cell;
}

// Units are decimal and the division drops the remainder, so 20,000 reads "20 KB" and 1,500,000
// reads "1 MB".
std::string SizeName(std::size_t size) {
  return size >= kMB ? std::to_string(size / kMB) + " MB" : std::to_string(size / kKB) + " KB";
}

void PrintFieldTable(std::ostream& out, const std::string& editName, const std::vector<FieldFigures>& columns) {
  struct Row {
    const char* name;
    std::function<std::string(const FieldFigures&)> cell;
  };
  // The order here is the order of the printed rows.
  const std::vector<Row> rows{
      {"typed digit at the end", [](const FieldFigures& f) { return Timed(f.typedAtEnd); }},
      {"typed digit in the middle", [](const FieldFigures& f) { return Timed(f.typedInMiddle); }},
      {"typed digit at the start", [](const FieldFigures& f) { return Timed(f.typedAtStart); }},
      {"Home", [](const FieldFigures& f) { return Timed(f.home); }},
      {"End", [](const FieldFigures& f) { return Timed(f.end); }},
      {"Shift+Home", [](const FieldFigures& f) { return Timed(f.shiftHome); }},
      {"one repaint", [](const FieldFigures& f) { return Timed(f.repaint); }},
      {"setText", [](const FieldFigures& f) { return Timed(f.setText); }},
      {"paste (Shift+Insert)", [](const FieldFigures& f) { return Timed(f.paste); }},
      {"memory held, per character", [](const FieldFigures& f) { return Format("%.1f B", f.heldBytesPerCharacter); }},
      {"peak while taking the text, per character",
       [](const FieldFigures& f) { return Format("%.1f B", f.peakBytesPerCharacter); }},
      {"idle CPU, caret blinking",
       [](const FieldFigures& f) {
         // The share is a fraction, so 0.012 prints as "1.2% of a core"; %% stands for one percent
         // sign.
         return Format("%.1f%% of a core", f.idleCpuShare * 100) +
                Format(" (%.0f repaints/s)", static_cast<double>(f.idlePaints) / f.idleSeconds);
       }},
  };

  out << "| " << editName << " |";
  for (const FieldFigures& column : columns) {
    out << ' ' << SizeName(column.size) << " |";
  }
  out << "\n|---|";
  // Markdown needs one separator cell for each column, beside the one already written for the row
  // names.
  for (std::size_t column = 0; column < columns.size(); ++column) {
    out << "---|";
  }
  out << '\n';
  for (const Row& row : rows) {
    out << "| " << row.name << " |";
    for (const FieldFigures& column : columns) {
      // The cell function is not called for a skipped column, whose figures were not measured and
      // whose idleSeconds may be 0, a divisor in the last row.
      out << ' ' << (column.skippedBecause.empty() ? row.cell(column) : "skipped") << " |";
    }
    out << '\n';
  }
  for (const FieldFigures& column : columns) {
    if (!column.skippedBecause.empty()) {
      // The newline in front leaves a blank line, without which Markdown would take the sentence
      // for another table row.
      out << "\n" << editName << " at " << SizeName(column.size) << " skipped: " << column.skippedBecause << '\n';
    }
  }
  out << std::flush;
}

void PrintClickTable(std::ostream& out, const std::vector<ClickFigures>& rows) {
  // Needed before rows.front() below, which is undefined on an empty vector.
  if (rows.empty()) {
    return;
  }
  out << "Button1Click and its repaint, the form's fields being " << rows.front().fieldClass << ":\n\n"
      << "| text | RunFilter alone | Button1Click | ratio |\n|---|---|---|---|\n";
  for (const ClickFigures& row : rows) {
    out << "| " << SizeName(row.size) << " | ";
    if (!row.skippedBecause.empty()) {
      // The reason takes the Button1Click cell and the ratio stays empty, so the row still has
      // four cells.
      out << Timed(row.runFilter) << " | skipped: " << row.skippedBecause << " | |\n";
      continue;
    }
    // A click of 0.30 s against a filter of 0.20 s prints "1.50×".
    out << Timed(row.runFilter) << " | " << Timed(row.click) << " | "
        << Format("%.2f×", row.click.seconds / row.runFilter.seconds) << " |\n";
  }
  out << std::flush;
}

}  // namespace posfilter::bench
