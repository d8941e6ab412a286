# Windows build; the command-line tests run against it under Wine.
need_packages g++-mingw-w64-x86-64 wine64
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBUILD_TESTING=OFF -DBYTETOOLS_WERROR=ON
cmake --build build-win -j"$jobs"
wine_home=$(mktemp -d)
export WINEDEBUG=-all WINEPREFIX="$wine_home/prefix"
wineboot -i >/dev/null 2>&1 || true
# The install, package and manual-page tests are native only.
BYTETOOLS_RUNNER=wine BYTETOOLS_TOOL_DIR="$PWD/build-win/bin" BYTETOOLS_TOOL_SUFFIX=.exe \
  ctest --test-dir build -j"$jobs" --output-on-failure -E '^(install|package|manpages)$'
wineserver -k 2>/dev/null || true
rm -rf "$wine_home"
