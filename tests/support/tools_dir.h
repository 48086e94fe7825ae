// A fixture for tests of the tools server: a private tools directory that
// PELKO_TOOLS_PATH points at for the length of the test.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace test_support {

class ToolsDirTest : public ::testing::Test {
 protected:
  TempDir tools_;  // made before env_ names it
  ScopedEnv env_{"PELKO_TOOLS_PATH", tools_.path().c_str()};
};

}  // namespace test_support
