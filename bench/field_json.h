// The fields' benchmark as JSON, for the page that bench/write_performance.py
// writes: the same figures as the Markdown tables, times in seconds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "click_timing.h"
#include "field_measure.h"
#include "long_token.h"

namespace posfilter::bench {

// One table's worth of figures: an edit type, or our field on one script.
struct FieldSeries {
  std::string name;
  std::vector<FieldFigures> columns;
};

// Throws std::runtime_error when the file cannot be written whole.
void WriteFieldJson(const std::filesystem::path& path, const std::vector<FieldSeries>& fields,
                    const std::vector<FieldSeries>& scripts, const std::vector<ClickFigures>& clicks,
                    const std::optional<LongTokenFigures>& longToken);

}  // namespace posfilter::bench
