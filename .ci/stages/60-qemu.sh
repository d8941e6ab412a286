# The tools and the test program cross-built for i686, aarch64 and s390x
# Linux (32-bit, ARM, big-endian), the whole test program run under
# qemu-user (kernel and engine tests included; the command-line tests start
# the tools through it as well), and the native x86-64 tools on a processor
# without SSSE3 and AVX2, with the native kernel tests there too and on a
# processor with AVX and without AVX2. The suites run side by side: each is
# held up by a few long tests.
need_packages g++-i686-linux-gnu g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user googletest
targets="i686 aarch64 s390x"
for arch in $targets; do
  cmake -S . -B "build-$arch" -DCMAKE_TOOLCHAIN_FILE="cmake/linux-$arch.cmake" -DBYTETOOLS_WERROR=ON
  cmake --build "build-$arch" -j"$jobs"
done

logs=$(mktemp -d)
pids=()
names=()
# suite NAME COMMAND...: a command in the background, its output kept apart.
suite() {
  local name=$1
  shift
  "$@" >"$logs/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
}
not_here='^(install|package|manpages)$'
for arch in $targets; do
  suite "$arch" ctest --test-dir "build-$arch" -j"$jobs" --output-on-failure -E "$not_here"
done
# The native tests in a folder of their own, so that their record stays apart.
mkdir "$logs/x86_64-qemu64"
echo "subdirs(\"$PWD/build\")" >"$logs/x86_64-qemu64/CTestTestfile.cmake"
suite x86_64-qemu64 env BYTETOOLS_RUNNER="qemu-x86_64 -cpu qemu64" BYTETOOLS_RUNNER_ARGV0=-0 \
  ctest --test-dir "$logs/x86_64-qemu64" -j"$jobs" --output-on-failure -E "$not_here"
suite x86_64-qemu64-kernels qemu-x86_64 -cpu qemu64 build/bin/bytetools_tests --gtest_filter='KernelChoice.*:*Kernels.*'
suite x86_64-sandybridge-kernels qemu-x86_64 -cpu SandyBridge build/bin/bytetools_tests --gtest_filter='KernelChoice.*:*Kernels.*'

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${names[$i]}: $(grep -E 'tests passed|Total Test time|PASSED' "$logs/${names[$i]}.log" | tr '\n' ' ')"
  else
    echo "${names[$i]} FAILED:"
    cat "$logs/${names[$i]}.log"
    failed=1
  fi
done
rm -rf "$logs"
[ "$failed" = 0 ]
