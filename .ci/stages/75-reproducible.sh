# The same sources give the same package bytes: the Debian package and the
# Windows zip, each built in two fresh folders one after the other (every
# file of the second build is newer), without SOURCE_DATE_EPOCH, and compared
# byte for byte.
need_packages dpkg-dev g++-mingw-w64-x86-64 groff-base
unset SOURCE_DATE_EPOCH
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for n in 1 2; do
  cmake -S . -B "build-repro-deb$n" -DBUILD_TESTING=OFF > /dev/null
  cmake --build "build-repro-deb$n" -j"$jobs" > /dev/null
  (cd "build-repro-deb$n" && cpack -G DEB -B "$out/deb$n" > /dev/null)
  cmake -S . -B "build-repro-win$n" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBUILD_TESTING=OFF > /dev/null
  cmake --build "build-repro-win$n" -j"$jobs" > /dev/null
  (cd "build-repro-win$n" && cpack -G ZIP -B "$out/zip$n" > /dev/null)
done
for kind in deb zip; do
  a=("$out/${kind}1"/*."$kind") b=("$out/${kind}2"/*."$kind")
  cmp "${a[0]}" "${b[0]}"
  echo "reproducible: $(basename "${a[0]}") is the same from both builds"
done
