# The scalar kernels alone, and the stream layer without its I/O thread: a
# build without the instruction-set kernels and without the thread runs
# every test, so the paths the dispatch and the streams take elsewhere are
# checked here.
cmake -S . -B build-scalar -DBYTETOOLS_SIMD=OFF -DBYTETOOLS_OVERLAP=OFF
cmake --build build-scalar -j"$jobs"
ctest --test-dir build-scalar -j"$jobs" --output-on-failure
