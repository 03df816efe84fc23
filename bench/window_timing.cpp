/*
 * Times a click on the form and RunFilter alone on the same input, so that the two medians can be
 * compared.
 */
#include "window_timing.h"

#include <stdexcept>

#include "filter_run.h"
#include "measure.h"
#include "unit1.h"

namespace posfilter::bench {

WindowTiming TimeWindow(const std::string& input, std::size_t runs) {
  WindowTiming timing;
  TForm1 form;
  form.Edit1->SetUtf8Text(input);
  timing.click = MedianSeconds(
      runs, [&] { form.Button1Click(nullptr); }, [&] { form.Edit2->clear(); });
  // Edit2 is cleared before each click, so text here comes from the last one.
  if (form.Edit2->length() == 0) {
    throw std::runtime_error("the click gave no result");
  }
  std::string result;
  timing.runFilter =
      MedianSeconds(runs, [&] { RunFilter(input, [&](std::string text) { result = std::move(text); }); });
  return timing;
}

}  // namespace posfilter::bench
