// The test program: GoogleTest's own flags, or --list-kernels alone.
#include <cstring>
#include <iostream>

#include <gtest/gtest.h>

#include "kernel_list.hpp"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list-kernels") == 0) {
    bytetools::list_kernels(std::cout);
    return std::cout.flush() ? 0 : 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
