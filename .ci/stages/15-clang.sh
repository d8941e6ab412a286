# The tools and tests built with clang++ as well, warnings as errors.
need_packages clang
CXX=clang++ cmake -S . -B build-clang -DBYTETOOLS_WERROR=ON
cmake --build build-clang -j"$jobs"
ctest --test-dir build-clang -j"$jobs" --output-on-failure
