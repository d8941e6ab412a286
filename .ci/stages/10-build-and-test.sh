# The README's test command, then the same build again with warnings as errors.
command -v cmake >/dev/null || need_packages cmake
command -v g++ >/dev/null || need_packages g++
tests/setup && cmake -S . -B build -DBUILD_TESTING=ON && cmake --build build -j"$jobs" && ctest --test-dir build -j"$jobs" --output-on-failure --no-tests=error
cmake -S . -B build -DBYTETOOLS_WERROR=ON && cmake --build build -j"$jobs"
