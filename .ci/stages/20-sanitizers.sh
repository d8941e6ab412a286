# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, with the
# stream layer's I/O thread (the default build).
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBYTETOOLS_SANITIZE=ON -DBYTETOOLS_WERROR=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan -j"$jobs" --output-on-failure
