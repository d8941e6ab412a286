# The stream layer's I/O thread under ThreadSanitizer: every test, the
# ordering, failed-write and closed-pipe tests of the thread among them,
# and the tools themselves (a report goes to standard error, which the
# command-line tests compare, and ends the program with status 66).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBYTETOOLS_WERROR=ON -DBYTETOOLS_STATIC_RUNTIME=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
cmake --build build-tsan -j"$jobs"
TSAN_OPTIONS="halt_on_error=1 exitcode=66" ctest --test-dir build-tsan -j"$jobs" --output-on-failure --no-tests=error
