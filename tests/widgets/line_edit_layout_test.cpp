/*
 * Its empty body runs no checks, so compiling line_edit_model.h suffices.
 */
#include <gtest/gtest.h>

#include "line_edit_model.h"

TEST(LineEditLayoutTest, Placeholder) {}
