// The fields' benchmark as Markdown: one table per edit type, one column
// per text size, so that two edit types' tables sit side by side.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "click_timing.h"
#include "field_measure.h"

namespace posfilter::bench {

std::string SizeName(std::size_t size);

// A median as a table's cell; one of fewer than three runs says so.
std::string Timed(const Sample& sample);

void PrintFieldTable(std::ostream& out, const std::string& editName, const std::vector<FieldFigures>& columns);

void PrintClickTable(std::ostream& out, const std::vector<ClickFigures>& rows);

}  // namespace posfilter::bench
