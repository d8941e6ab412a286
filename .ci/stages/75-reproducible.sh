# The same sources give the same Windows zip: built in two fresh folders one
# after the other (every file of the second build is newer), without
# SOURCE_DATE_EPOCH, and compared byte for byte. The package stage does the
# same for every Debian package.
need_packages g++-mingw-w64-x86-64 groff-base
unset SOURCE_DATE_EPOCH
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for n in 1 2; do
  cmake -S . -B "build-repro-win$n" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBUILD_TESTING=OFF > /dev/null
  cmake --build "build-repro-win$n" -j"$jobs" > /dev/null
  (cd "build-repro-win$n" && cpack -G ZIP -B "$out/zip$n" > /dev/null)
done
a=("$out"/zip1/*.zip) b=("$out"/zip2/*.zip)
cmp "${a[0]}" "${b[0]}"
echo "reproducible: $(basename "${a[0]}") is the same from both builds"
