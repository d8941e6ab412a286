# The tools and tests built with clang++ as well, warnings as errors; then
# clang-tidy runs the checks of .clang-tidy over every source of the build
# that is the project's own: the C++ files git holds.
need_packages clang clang-tidy qemu-user
CXX=clang++ cmake -S . -B build-clang -DBYTETOOLS_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build build-clang -j"$jobs"
ctest --test-dir build-clang -j"$jobs" --output-on-failure
# A clang build asks the processor itself, where a g++ build asks the C
# library: its kernel choice and kernels on a processor without SSSE3 and AVX2.
qemu-x86_64 -cpu qemu64 build-clang/bin/bytetools_tests --gtest_filter='KernelChoice.*:*Kernels.*' --gtest_brief=1
sources=$(git ls-files -- '*.cpp' | sed 's/[.+]/\\&/g' | paste -sd'|')
run-clang-tidy -p build-clang -j "$jobs" -quiet "^$PWD/($sources)\$" >build-clang/clang-tidy.log 2>&1 ||
  { grep -v ' warnings generated\.$' build-clang/clang-tidy.log; exit 1; }
