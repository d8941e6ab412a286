# The tools cross-built for i686, aarch64 and s390x Linux (32-bit, ARM,
# big-endian), each run through the native command-line tests under
# qemu-user, and the native x86-64 tools on a processor without SSSE3 and
# AVX2. The suites run side by side: each is held up by a few long tests.
need_packages g++-i686-linux-gnu g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user
targets="i686:qemu-i386 aarch64:qemu-aarch64 s390x:qemu-s390x"
for t in $targets; do
  arch=${t%%:*}
  cmake -S . -B "build-$arch" -DCMAKE_TOOLCHAIN_FILE="cmake/linux-$arch.cmake" -DBUILD_TESTING=OFF -DBYTETOOLS_WERROR=ON
  cmake --build "build-$arch" -j"$jobs"
done

logs=$(mktemp -d)
pids=()
names=()
# suite NAME RUNNER TOOL-DIR: the tests of build/ in a folder of their own,
# so that the side-by-side runs keep their own records.
suite() {
  mkdir "$logs/$1"
  echo "subdirs(\"$PWD/build\")" >"$logs/$1/CTestTestfile.cmake"
  BYTETOOLS_RUNNER="$2" BYTETOOLS_RUNNER_ARGV0=-0 BYTETOOLS_TOOL_DIR="$3" \
    ctest --test-dir "$logs/$1" -j"$jobs" --output-on-failure -E '^(install|package|manpages)$' >"$logs/$1.log" 2>&1 &
  pids+=($!)
  names+=("$1")
}
for t in $targets; do
  suite "${t%%:*}" "${t##*:}" "$PWD/build-${t%%:*}/bin"
done
suite x86_64-qemu64 "qemu-x86_64 -cpu qemu64" "$PWD/build/bin"

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${names[$i]}: $(grep -E 'tests passed|Total Test time' "$logs/${names[$i]}.log" | tr '\n' ' ')"
  else
    echo "${names[$i]} FAILED:"
    cat "$logs/${names[$i]}.log"
    failed=1
  fi
done
rm -rf "$logs"
[ "$failed" = 0 ]
