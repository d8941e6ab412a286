# The README's test command, with warnings as errors.
command -v cmake >/dev/null || need_packages cmake
command -v g++ >/dev/null || need_packages g++
need_packages libgtest-dev
cmake -S . -B build -DBYTETOOLS_WERROR=ON && cmake --build build -j"$jobs" && ctest --test-dir build -j"$jobs" --output-on-failure
