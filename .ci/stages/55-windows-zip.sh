# The Windows zip, built with cpack in the MinGW build and checked by its
# listing and contents; groff renders the manual pages as text.
need_packages g++-mingw-w64-x86-64 groff-base
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBUILD_TESTING=OFF > /dev/null
cmake --build build-win -j"$jobs" > /dev/null
bash tests/zip_test.sh build-win
