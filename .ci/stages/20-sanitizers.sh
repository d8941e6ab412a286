# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, with the
# stream layer's I/O thread on (the build of stage 10 runs them with it off).
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBYTETOOLS_SANITIZE=ON -DBYTETOOLS_WERROR=ON -DBYTETOOLS_OVERLAP=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan -j"$jobs" --output-on-failure
