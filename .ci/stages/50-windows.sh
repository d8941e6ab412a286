# Windows build, with the stream layer's I/O thread (its own thread and lock
# calls), as built by default; the command-line tests run against it under
# Wine.
need_packages g++-mingw-w64-x86-64 wine64
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBUILD_TESTING=OFF -DBYTETOOLS_WERROR=ON
cmake --build build-win -j"$jobs"
wine_home=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$wine_home"' EXIT
export WINEDEBUG=-all WINEPREFIX="$wine_home/prefix"
# Wine takes the encoding of file names from the locale: in the C locale of
# a machine that sets none, the names outside ASCII do not survive.
export LC_ALL=C.UTF-8
# One server for the whole run: left to itself it ends after a few idle
# seconds (the native-only tests leave such gaps), and a program that
# connects while it is ending fails with "wine client error".
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1 || true
# The install, package and manual-page tests are native only. The names and
# raw command-line tests start the tools through build-win/bin's launcher.
# A test that fails is run once more: on a loaded machine Wine now and then
# ends a program with status 1 before it has written anything (about one run
# of the suite in ten); a fault of the tools fails both times. The tests that
# needed the second run are listed, so that a flake shows.
test -x build-win/bin/bytetools_launcher.exe
wine_tests() {
  BYTETOOLS_RUNNER=wine BYTETOOLS_TOOL_DIR="$PWD/build-win/bin" BYTETOOLS_TOOL_SUFFIX=.exe \
    ctest --test-dir build -j"$jobs" --output-on-failure -E '^(install|package|manpages)$' "$@"
}
if ! wine_tests; then
  echo "== failed under Wine, run once more:"
  sed 's/^[0-9]*:/   /' build/Testing/Temporary/LastTestsFailed.log
  wine_tests --rerun-failed
fi
