# The tools and the test program cross-built for i686, aarch64 and s390x
# Linux (32-bit, ARM, big-endian), then for armhf and mips64el (32-bit ARM,
# where a misaligned 64-bit load raises SIGBUS, and 64-bit MIPS, which traps
# every misaligned word load), the whole test program run under qemu-user
# (kernel and engine tests included; the command-line tests start the tools
# through it as well), and the native x86-64 tools on a processor without
# SSSE3 and AVX2, with the native kernel tests there too and on a processor
# with AVX and without AVX2. The suites run side by side, in waves: each is
# held up by a few long tests, and the emulators share the cores. The rows that compare 5 GiB files (BytematchLarge) take
# most of a core each under an emulator, so they run last, in a wave of their
# own, where positions are 32-bit (i686, armhf); on 64-bit targets the native
# run covers them.
first="i686 aarch64 s390x"
second="armhf mips64el"
large="i686 armhf"
need_packages qemu-user googletest $(cross_compilers $first $second)
for arch in $first $second; do
  cmake -S . -B "build-$arch" -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake -DBYTETOOLS_CROSS_ARCH="$arch" \
    -DBYTETOOLS_WERROR=ON
  cmake --build "build-$arch" -j"$jobs"
done

logs=$(mktemp -d)
pids=()
names=()
failed=0
# suite NAME COMMAND...: a command in the background, its output kept apart.
suite() {
  local name=$1
  shift
  "$@" >"$logs/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
}
# wave: waits for the suites started since the last wave, and reports each.
wave() {
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      echo "${names[$i]}: $(grep -E 'tests passed|Total Test time|PASSED' "$logs/${names[$i]}.log" | tr '\n' ' ')"
    else
      echo "${names[$i]} FAILED:"
      cat "$logs/${names[$i]}.log"
      failed=1
    fi
  done
  pids=()
  names=()
}
not_here='^(install|package|manpages)$|^BytematchLarge\.'
for arch in $first; do
  suite "$arch" ctest --test-dir "build-$arch" -j"$jobs" --output-on-failure -E "$not_here"
done
# The native tests in a folder of their own, so that their record stays apart.
mkdir "$logs/x86_64-qemu64"
echo "subdirs(\"$PWD/build\")" >"$logs/x86_64-qemu64/CTestTestfile.cmake"
suite x86_64-qemu64 env BYTETOOLS_RUNNER="qemu-x86_64 -cpu qemu64" BYTETOOLS_RUNNER_ARGV0=-0 \
  ctest --test-dir "$logs/x86_64-qemu64" -j"$jobs" --output-on-failure -E "$not_here"
suite x86_64-qemu64-kernels qemu-x86_64 -cpu qemu64 build/bin/bytetools_tests --gtest_filter='KernelChoice.*:*Kernels.*'
suite x86_64-sandybridge-kernels qemu-x86_64 -cpu SandyBridge build/bin/bytetools_tests --gtest_filter='KernelChoice.*:*Kernels.*'
wave

for arch in $second; do
  suite "$arch" ctest --test-dir "build-$arch" -j"$jobs" --output-on-failure -E "$not_here"
done
wave

for arch in $large; do
  suite "$arch-large" ctest --test-dir "build-$arch" --output-on-failure --no-tests=error -R '^BytematchLarge\.'
done
wave
rm -rf "$logs"
[ "$failed" = 0 ]
