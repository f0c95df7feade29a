// The programs' fatal stop and the lines they print for a failed image size.

#include "fatal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test_util.h"

using namespace quendrel;

namespace {

TEST(FatalError, PrintsItsMessageOnStandardOutputAndExitsWithOne) {
  const testutil::RunResult result = testutil::RunInChild([] {
    std::printf("before\n");  // buffered output is flushed by the exit
    FatalError("any text, 100%s");
  });
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "before\nany text, 100%s\n");
}

TEST(SizeMessages, EachFailureKeepsTheLineItPrintedBefore) {
  GIFImageStruct fresh{};
  GIFImageStruct tall{};
  tall.height = 110;
  struct Case {
    const char* want;
    const char* got;
  };
  const Case cases[] = {
      {"Can't Set Width1", SetWidthMessage(Status::kBadArgument, &fresh)},
      {"Can't Set Width1", SetWidthMessage(Status::kOutOfMemory, &fresh)},
      {"Can't Set Width2", SetWidthMessage(Status::kOutOfMemory, &tall)},
      {"Can't Set Height1", SetHeightMessage(Status::kBadArgument)},
      {"Can't Set Height2", SetHeightMessage(Status::kOutOfMemory)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(c.got), c.want);
  }
}

}  // namespace
