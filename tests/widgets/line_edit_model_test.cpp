/*
 * Checks that inserts typed in succession undo as one step.
 */
#include "line_edit_model.h"

#include <gtest/gtest.h>

namespace posfilter {
namespace {

TEST(LineEditModelTest, TypesAndUndoes) {
  LineEditModel model;
  model.insert(u"12");
  model.insert(u"3");
  EXPECT_EQ(model.text().toString(), u"123"_qs);
  // A single undo takes "123" to empty, not back to "12".
  model.undo();
  EXPECT_EQ(model.text().toString(), QString());
}

}  // namespace
}  // namespace posfilter
