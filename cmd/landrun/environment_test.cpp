/*
 * Runs BuildEnvironment against a fixed caller environment, so the results do not depend on the
 * machine.
 */
#include "cmd/landrun/environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace landrun {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tells a variable that is set but empty from one that is unset: EMPTY must come out as "EMPTY=",
// while a null result drops the name altogether.
const char* CallerEnv(const char* name) {
  if (std::strcmp(name, "HOME") == 0) return "/home/u";
  if (std::strcmp(name, "EMPTY") == 0) return "";
  return nullptr;
}

TEST(EnvironmentTest, OnlyTheNamedVariables) {
  EXPECT_THAT(BuildEnvironment({}, CallerEnv), IsEmpty());
  EXPECT_THAT(BuildEnvironment({"HOME", "A=1", "UNSET", "EMPTY", "B=x=y", "C="}, CallerEnv),
              ElementsAre("HOME=/home/u", "A=1", "EMPTY=", "B=x=y", "C="));
}

TEST(EnvironmentTest, ANameGivenTwiceKeepsItsPlaceAndLastValue) {
  EXPECT_THAT(BuildEnvironment({"A=1", "HOME", "A=2", "HOME=/x"}, CallerEnv),
              ElementsAre("A=2", "HOME=/x"));
  // "AB" is not "A".
  EXPECT_THAT(BuildEnvironment({"AB=1", "A=2"}, CallerEnv), ElementsAre("AB=1", "A=2"));
}

}  // namespace
}  // namespace landrun
