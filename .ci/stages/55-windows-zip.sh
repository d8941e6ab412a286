# The Windows zip, built with cpack in the MinGW build and checked by its
# listing and contents; groff renders the manual pages as text.
need_packages g++-mingw-w64-x86-64 groff-base
# The Windows stage's folder, when there is one, keeps its toolchain: it is
# named only for a new folder (cmake warns of it as unused otherwise).
toolchain=()
[ -f build-win/CMakeCache.txt ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
cmake -S . -B build-win "${toolchain[@]}" -DBUILD_TESTING=OFF > /dev/null
cmake --build build-win -j"$jobs" > /dev/null
bash tests/zip_test.sh build-win
