// One QApplication for the tests that compare the model with Qt's own text
// layout and line edit; made on first use rather than in main, so that
// listing the tests needs no platform plugin.
#pragma once

#include <QApplication>
#include <memory>

namespace posfilter {

inline void EnsureQtApplication() {
  static std::unique_ptr<QApplication> application;
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "line_edit_reference_tests";
  static char* argv[] = {name, nullptr};
  application = std::make_unique<QApplication>(argc, argv);
}

}  // namespace posfilter
