/*
 * Turns the benchmark's figures into one JSON object and writes it to a file. Small helpers each
 * map one figure struct to an object or an array, and WriteFieldJson joins their results under the
 * root's keys and serializes the tree before it opens the file. A measurement that was skipped
 * keeps its size and carries the reason under "skipped" in place of the figures it lacks.
 */
#include "field_json.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace posfilter::bench {

namespace {

QJsonObject Timed(const Sample& sample) {
  return {{"seconds", sample.seconds}, {"runs", static_cast<qint64>(sample.runs)}};
}

QJsonObject Column(const FieldFigures& figures) {
  // The cast is needed because QJsonValue takes qint64 but has no constructor for std::size_t.
  QJsonObject column{{"characters", static_cast<qint64>(figures.size)}};
  // Returning here keeps the struct's default zeros from being written as if they had been
  // measured, and keeps the division by idleSeconds below from meeting its default of 0.
  if (!figures.skippedBecause.empty()) {
    column["skipped"] = QString::fromStdString(figures.skippedBecause);
    return column;
  }
  column["typed_at_end"] = Timed(figures.typedAtEnd);
  column["typed_in_middle"] = Timed(figures.typedInMiddle);
  column["typed_at_start"] = Timed(figures.typedAtStart);
  column["home"] = Timed(figures.home);
  column["end"] = Timed(figures.end);
  column["shift_home"] = Timed(figures.shiftHome);
  column["repaint"] = Timed(figures.repaint);
  column["set_text"] = Timed(figures.setText);
  column["paste"] = Timed(figures.paste);
  column["held_bytes_per_character"] = figures.heldBytesPerCharacter;
  column["peak_bytes_per_character"] = figures.peakBytesPerCharacter;
  column["idle_cpu_share"] = figures.idleCpuShare;
  // The rate uses the time that really passed: 6 paints in 3.0 s give 2.0.
  column["idle_paints_per_second"] = static_cast<double>(figures.idlePaints) / figures.idleSeconds;
  return column;
}

QJsonArray Series(const std::vector<FieldSeries>& series) {
  QJsonArray array;
  for (const FieldSeries& one : series) {
    QJsonArray columns;
    for (const FieldFigures& figures : one.columns) {
      columns.append(Column(figures));
    }
    array.append(QJsonObject{{"name", QString::fromStdString(one.name)}, {"columns", columns}});
  }
  return array;
}

QJsonArray Clicks(const std::vector<ClickFigures>& clicks) {
  QJsonArray array;
  for (const ClickFigures& click : clicks) {
    // run_filter goes in before the branch, so a skipped row has it too; only the click and its
    // field class depend on the outcome.
    QJsonObject row{{"bytes", static_cast<qint64>(click.size)}, {"run_filter", Timed(click.runFilter)}};
    if (click.skippedBecause.empty()) {
      row["click"] = Timed(click.click);
      row["field_class"] = QString::fromStdString(click.fieldClass);
    } else {
      row["skipped"] = QString::fromStdString(click.skippedBecause);
    }
    array.append(row);
  }
  return array;
}

QJsonObject LongToken(const LongTokenFigures& figures) {
  return {{"characters", static_cast<qint64>(figures.size)},
          {"word_at", Timed(figures.wordAt)},
          {"accessible_word", Timed(figures.accessibleWord)},
          {"accessible_line", Timed(figures.accessibleLine)},
          {"ctrl_right", Timed(figures.ctrlRight)}};
}

}  // namespace

void WriteFieldJson(const std::filesystem::path& path, const std::vector<FieldSeries>& fields,
                    const std::vector<FieldSeries>& scripts, const std::vector<ClickFigures>& clicks,
                    const std::optional<LongTokenFigures>& longToken) {
  QJsonObject root{{"fields", Series(fields)}, {"scripts", Series(scripts)}, {"clicks", Clicks(clicks)}};
  // Without a value the key is left out altogether, not written as null.
  if (longToken) {
    root["long_token"] = LongToken(*longToken);
  }
  const QByteArray bytes = QJsonDocument(root).toJson();
  QFile file(QString::fromStdString(path.string()));
  // The order matters: write may only fill QFile's buffer, so the flush brings a late failure such
  // as a full disk to light here, where it can still be thrown.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
    throw std::runtime_error("cannot write " + path.string() + ": " + file.errorString().toStdString());
  }
}

}  // namespace posfilter::bench
