# The README's test command, then the same build again with warnings as errors.
command -v cmake >/dev/null || need_packages cmake
command -v g++ >/dev/null || need_packages g++
tests/setup && cmake -S . -B build -DBUILD_TESTING=ON && cmake --build build -j"$jobs" && ctest --test-dir build -j"$jobs" --output-on-failure --no-tests=error
cmake -S . -B build -DBYTETOOLS_WERROR=ON && cmake --build build -j"$jobs"
# bytematch -mv against a loop that exchanges FILE1's name, then FILE2's,
# with a third file: 300 tries each, a few seconds.
for path in first second; do build/bin/bytematch_move_race build/bin/bytematch "$path" 300; done
# The command-line tables once per kernel this processor runs, forced with
# BYTETOOLS_KERNEL: every name of the engines' lists whose flag
# /proc/cpuinfo shows (written there with underscores, as avx512_vbmi2;
# "avx512" stands for the AVX-512 kernels' last set, "neon" is "asimd" on
# aarch64 and "neon" on 32-bit ARM),
# and the scalar kernels. The choice test checks that each name takes effect.
flags=" $(grep -m1 -E '^(flags|Features)' /proc/cpuinfo | cut -d: -f2 | tr -d _) scalar "
for kernel in $(grep -oh '{Isa::[a-z0-9_]*, "[a-z0-9_]*"' common/*.cpp viz/*.cpp hexpeek/*.cpp bytematch/*.cpp |
                sed 's/.*"\(.*\)"/\1/' | sort -u); do
  case $kernel in
    avx512) flag=avx512vbmi2 ;;
    neon) case "$flags" in *" asimd "*) flag=asimd ;; *) flag=neon ;; esac ;;
    *) flag=$kernel ;;
  esac
  case "$flags" in *" $flag "*) ;; *) continue ;; esac
  log=$(mktemp)
  if ! BYTETOOLS_KERNEL=$kernel ctest --test-dir build -j"$jobs" --output-on-failure -R 'Cli\.|^KernelChoice\.' >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
  echo "BYTETOOLS_KERNEL=$kernel: $(grep 'tests passed' "$log")"
  rm -f "$log"
done
