# The README's test command, then the same build again with warnings as errors.
command -v cmake >/dev/null || need_packages cmake
command -v g++ >/dev/null || need_packages g++
tests/setup && cmake -S . -B build -DBUILD_TESTING=ON && cmake --build build -j"$jobs" && ctest --test-dir build -j"$jobs" --output-on-failure --no-tests=error
cmake -S . -B build -DBYTETOOLS_WERROR=ON && cmake --build build -j"$jobs"
# bytematch -mv against a loop that exchanges FILE1's name, then FILE2's,
# with a third file: 300 tries each, a few seconds.
for path in first second; do build/bin/bytematch_move_race build/bin/bytematch "$path" 300; done
# The command-line tables once per kernel this processor runs, forced with
# BYTETOOLS_KERNEL: the test program lists each engine's kernels with the
# flags of /proc/cpuinfo each needs (written there with underscores, as
# avx512_vbmi2; neon's is asimd on aarch64 and neon on 32-bit ARM), and a
# name runs when the processor shows every flag of every row of that name. The choice test checks that each name takes effect.
flags=" $(grep -m1 -E '^(flags|Features)' /proc/cpuinfo | cut -d: -f2 | tr -d _) "
kernels=$(build/bin/bytetools_tests --list-kernels)
for kernel in $(echo "$kernels" | cut -d' ' -f2 | sort -u); do
  runs=yes
  for flag in $(echo "$kernels" | awk -v k="$kernel" '$2 == k { for (i = 3; i <= NF; ++i) print $i }'); do
    case "$flags" in *" $flag "*) ;; *) runs=no ;; esac
  done
  [ "$runs" = yes ] || continue
  log=$(mktemp)
  if ! BYTETOOLS_KERNEL=$kernel ctest --test-dir build -j"$jobs" --output-on-failure -R 'Cli\.|^KernelChoice\.' >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
  echo "BYTETOOLS_KERNEL=$kernel: $(grep 'tests passed' "$log")"
  rm -f "$log"
done
