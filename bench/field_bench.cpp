// The fields' benchmark: each edit type below holding 1 MB, 10 MB and 100 MB
// of pasted numbers under the offscreen platform (keystrokes, caret keys, a
// repaint, setText, a paste, memory, idle CPU), one Markdown table per edit
// type; then the main window's click against RunFilter alone, and the undo
// history's memory when a 100 MB text is replaced six times and undone.
//
//   posfilter_field_bench            the full tables
//   posfilter_field_bench --smoke    10 KB, few runs: that everything runs
//                                    and every check on the texts holds
//   posfilter_field_bench --click    the click's table alone
//   posfilter_field_bench --scripts  our field's tables on texts of other
//                                    scripts alone
//   posfilter_field_bench --quick    100 KB and 1 MB, few runs: for working
//                                    on the page that the figures make
//   posfilter_field_bench --history  the undo history's memory alone
//   posfilter_field_bench --token    the calls on one long token alone
//   ... --json FILE                  also writes the figures to FILE as JSON

#include <QApplication>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "click_timing.h"
#include "field_calls.h"
#include "field_json.h"
#include "field_measure.h"
#include "field_table.h"
#include "history_memory.h"
#include "long_token.h"
#include "pasted_text.h"
#include "process_usage.h"
#include "scratch_directory.h"
#include "t_edit.h"

using namespace posfilter::bench;

namespace {

struct EditType {
  const char* name;
  FieldFactory create;
};

// Texts that a user may paste whose layout is not that of digits: right to
// left, joined, stacked on one letter, or of no width at all. Our field is
// measured on each, at sizes where QLineEdit is still usable and far past.
struct Script {
  const char* name;
  const char* piece;  // repeated to the size, as UTF-8
};
const std::vector<Script> kScripts{
    {"Hebrew words", "\u05d0\u05d1\u05d2 "},
    {"Arabic words", "\u0628\u062a\u062b "},
    {"combining marks, 1,000 on a digit", nullptr},
    {"zero-width spaces", "\u200b"},
    {"flags", "\U0001F1E9\U0001F1EA"},
    {"emoji", "\U0001F600\U0001F44D\U0001F389\U0001F680"},
};

QString ScriptText(const Script& script, std::size_t size) {
  const QString piece = script.piece != nullptr ? QString::fromUtf8(script.piece)
                                                : QStringLiteral("1") + QString(1000, QChar(u'\u0301')) + u' ';
  QString text = piece.repeated(static_cast<qsizetype>(size) / piece.size() + 1);
  text.truncate(static_cast<qsizetype>(size));
  if (text.back().isHighSurrogate()) {
    text.chop(1);  // never a half pair at the end
  }
  return text;
}

// The edit types measured, one table each, side by side in the README:
// Qt's own line edit, and ours.
const std::vector<EditType> kEditTypes{
    {"QLineEdit", &CreateField<QLineEdit>},
    {"TEdit", &CreateField<posfilter::TEdit>},
};

constexpr std::size_t kKB = 1000;
constexpr std::size_t kMB = 1000 * kKB;

// A size is left out when one operation on it would take longer than this,
// judged from the size before it as if the cost grew with the length.
constexpr double kSlowestOperationSeconds = 20;

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

// Why `size` should be skipped, from the figures of a smaller size; empty
// when it can be measured.
std::string SkipReason(double slowestSeconds, double peakBytesPerCharacter, std::size_t previousSize,
                       std::size_t size) {
  const double growth = static_cast<double>(size) / static_cast<double>(previousSize);
  const double projected = slowestSeconds * growth;
  if (projected > kSlowestOperationSeconds) {
    return "> " + Seconds(kSlowestOperationSeconds) + " an operation (about " + Seconds(projected) + ", from " +
           Seconds(slowestSeconds) + " at " + SizeName(previousSize) + ")";
  }
  const double memory = peakBytesPerCharacter * static_cast<double>(size);
  if (memory > static_cast<double>(AvailableMemoryBytes()) / 2) {
    return "would need about " + std::to_string(static_cast<long long>(memory / 1e9)) +
           " GB, more than half the memory available";
  }
  return {};
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto has = [&args](const char* flag) { return std::ranges::find(args, flag) != args.end(); };
  const bool smoke = has("--smoke");
  const bool quick = has("--quick");
  const bool clickOnly = has("--click");
  const bool scriptsOnly = has("--scripts");
  const bool historyOnly = has("--history");
  const bool tokenOnly = has("--token");
  std::optional<std::filesystem::path> jsonPath;
  if (const auto json = std::ranges::find(args, "--json"); json != args.end()) {
    if (json + 1 == args.end()) {
      std::cerr << "usage: posfilter_field_bench [--smoke | --quick] [--click | --scripts | --history | --token] "
                   "[--json FILE]\n";
      return EXIT_FAILURE;
    }
    jsonPath = std::filesystem::absolute(*(json + 1));  // before the scratch directory becomes the current one
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication application(qtArgc, argv);

  using Sizes = std::vector<std::size_t>;
  const Sizes fieldSizes = smoke ? Sizes{10 * kKB} : quick ? Sizes{100 * kKB, kMB} : Sizes{kMB, 10 * kMB, 100 * kMB};
  const Sizes scriptSizes = smoke ? Sizes{10 * kKB} : quick ? Sizes{100 * kKB} : Sizes{100 * kKB, 10 * kMB};
  const Sizes clickSizes = smoke ? Sizes{10 * kKB} : quick ? Sizes{kMB} : Sizes{10 * kMB, 100 * kMB};
  FieldLimits limits;
  if (smoke || quick) {
    limits.runs = {.maxRuns = 3, .minRuns = 3, .budgetSeconds = 0, .hardSeconds = 2};
    limits.idleSeconds = 1.2;  // past one blink at the usual flash time
  }
  std::vector<FieldSeries> fieldSeries;
  std::vector<FieldSeries> scriptSeries;
  std::optional<LongTokenFigures> longToken;
  // One token of 100 million digits, as a pasted number without spaces.
  const std::size_t tokenSize = smoke ? 10 * kKB : quick ? kMB : 100 * kMB;

  try {
    const posfilter::testing::ScratchDirectory scratch("posfilter-field-bench");  // the click's working files
    const std::size_t historySize = smoke ? 10 * kKB : quick ? kMB : 100 * kMB;
    if (historyOnly) {
      PrintHistoryMemory(std::cout, MeasureHistoryMemory(historySize));
      return EXIT_SUCCESS;
    }
    std::cout << "Offscreen, a field of 121x21 px shown and focused in a window. Medians of up to "
              << limits.runs.maxRuns << " runs, as many as fit in " << limits.runs.budgetSeconds << " s but at least "
              << limits.runs.minRuns << " (fewer past " << limits.runs.hardSeconds
              << " s, as the cell says); each figure includes the repaint that follows. Memory is the growth of "
                 "resident memory (VmRSS) by holding the text; its peak includes the copy of 2 bytes a character "
                 "handed to setText.\n\n";
    if (tokenOnly) {
      PrintLongTokenTable(std::cout, MeasureLongToken(tokenSize, limits.runs));
      return EXIT_SUCCESS;
    }
    for (const EditType& editType : clickOnly || scriptsOnly ? std::vector<EditType>{} : kEditTypes) {
      std::vector<FieldFigures> columns;
      for (const std::size_t size : fieldSizes) {
        std::string skip;
        if (!columns.empty() && columns.back().skippedBecause.empty()) {
          skip = SkipReason(columns.back().slowestSeconds, columns.back().peakBytesPerCharacter, columns.back().size,
                            size);
        } else if (!columns.empty()) {
          skip = columns.back().skippedBecause;
        }
        if (!skip.empty()) {
          FieldFigures skipped;
          skipped.size = size;
          skipped.skippedBecause = skip;
          columns.push_back(skipped);
          continue;
        }
        const std::string text = PastedNumbers(size);
        columns.push_back(
            MeasureField(editType.create, QString::fromLatin1(text.data(), static_cast<qsizetype>(size)), limits));
      }
      PrintFieldTable(std::cout, editType.name, columns);
      std::cout << '\n';
      fieldSeries.push_back({editType.name, columns});
    }

    for (const Script& script : clickOnly ? std::vector<Script>{} : kScripts) {
      std::vector<FieldFigures> columns;
      columns.reserve(scriptSizes.size());
      for (const std::size_t size : scriptSizes) {
        columns.push_back(MeasureField(&CreateField<posfilter::TEdit>, ScriptText(script, size), limits));
      }
      PrintFieldTable(std::cout, std::string("TEdit, ") + script.name, columns);
      std::cout << '\n';
      scriptSeries.push_back({std::string("TEdit, ") + script.name, columns});
    }

    std::vector<ClickFigures> clicks;
    for (const std::size_t size : scriptsOnly ? Sizes{} : clickSizes) {
      std::string skip;
      if (!clicks.empty()) {
        skip = clicks.back().skippedBecause.empty()
                   ? SkipReason(clicks.back().click.seconds, 0, clicks.back().size, size)
                   : clicks.back().skippedBecause;
      }
      clicks.push_back(MeasureClick(PastedNumbers(size), limits.runs, skip));
    }
    PrintClickTable(std::cout, clicks);
    if (!clickOnly && !scriptsOnly) {
      std::cout << '\n';
      longToken = MeasureLongToken(tokenSize, limits.runs);
      PrintLongTokenTable(std::cout, *longToken);
      std::cout << '\n';
      PrintHistoryMemory(std::cout, MeasureHistoryMemory(historySize));
    }
    if (jsonPath) {
      WriteFieldJson(*jsonPath, fieldSeries, scriptSeries, clicks, longToken);
    }
  } catch (const std::exception& error) {
    std::cerr << "posfilter_field_bench: " << error.what() << '\n';
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
