# The scalar kernels alone: a build without the instruction-set kernels runs
# every test, so the paths the dispatch takes elsewhere are checked here.
cmake -S . -B build-scalar -DBYTETOOLS_SIMD=OFF
cmake --build build-scalar -j"$jobs"
ctest --test-dir build-scalar -j"$jobs" --output-on-failure
