#include "window_timing.h"

#include <QLineEdit>
#include <limits>
#include <memory>
#include <stdexcept>

#include "measure.h"
#include "unit1.h"

namespace posfilter::bench {

WindowTiming TimeWindow(const std::string& input, std::size_t runs) {
  WindowTiming timing;
  TForm1 form;
  form.Edit1->setText(QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size())));
  timing.click = MedianSeconds(
      runs, [&] { form.Button1Click(nullptr); }, [&] { form.Edit2->clear(); });
  const QString result = form.Edit2->text();
  if (result.isEmpty()) {
    throw std::runtime_error("the click gave no result");
  }

  std::unique_ptr<QLineEdit> fresh;
  timing.floor = MedianSeconds(
      runs, [&] { fresh->setText(result); },
      [&] {
        fresh = std::make_unique<QLineEdit>();
        fresh->setMaxLength(std::numeric_limits<int>::max());
      });
  return timing;
}

}  // namespace posfilter::bench
