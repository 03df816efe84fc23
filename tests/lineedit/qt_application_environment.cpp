// One QApplication for the tests that compare the model with Qt's own text
// layout and line edit. A test environment makes it before the first test
// and destroys it after the last, while Qt's own globals still live; listing
// the tests makes none, so it needs no platform plugin.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace posfilter {
namespace {

class QtApplicationEnvironment : public testing::Environment {
 public:
  void SetUp() override { application_ = std::make_unique<QApplication>(argc_, argv_); }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  char name_[26] = "line_edit_reference_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
}  // namespace posfilter
