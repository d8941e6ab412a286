# The tools and tests built with clang++ as well, warnings as errors; then
# clang-tidy runs the checks of .clang-tidy over every source of the build
# that is the project's own: the C++ files git holds.
need_packages clang clang-tidy
CXX=clang++ cmake -S . -B build-clang -DBYTETOOLS_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build build-clang -j"$jobs"
ctest --test-dir build-clang -j"$jobs" --output-on-failure
sources=$(git ls-files -- '*.cpp' | sed 's/[.+]/\\&/g' | paste -sd'|')
run-clang-tidy -p build-clang -j "$jobs" -quiet "^$PWD/($sources)\$" >build-clang/clang-tidy.log 2>&1 ||
  { grep -v ' warnings generated\.$' build-clang/clang-tidy.log; exit 1; }
