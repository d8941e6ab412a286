#include <stdexcept>

#include <gtest/gtest.h>

#include "harness.hpp"

namespace bytetools::test {
namespace {

// A missing folder, and a disk that is full.
TEST(Harness, AFixtureThatCannotBeWrittenFailsTheTest) {
  for (const char* path : {"/nonexistent-folder/fixture", "/dev/full"}) {
    EXPECT_THROW(write_file(path, "some bytes"), std::runtime_error) << path;
  }
}

}  // namespace
}  // namespace bytetools::test
