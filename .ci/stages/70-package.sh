# The Debian packages, for amd64 and, cross-built against each target's own
# C library, for i386, arm64 and s390x: each as lintian sees it (no tag at
# any level, pedantic included, beyond the overrides the package carries),
# and each cross package unpacked and its programs run under qemu-user with
# the target's library folder.
need_packages lintian dpkg-dev qemu-user g++-i686-linux-gnu g++-aarch64-linux-gnu g++-s390x-linux-gnu
pkg=$(mktemp -d)
trap 'rm -rf "$pkg"' EXIT
# check DEB: lintian-clean, and the programs load the C library alone (the
# C++ runtime is inside them).
check() {
  lintian --display-info --pedantic --tag-display-limit 0 --fail-on error,warning,info,pedantic "$1"
  echo "lintian: $(basename "$1") is clean"
  case $(dpkg-deb -f "$1" Depends) in
    "libc6 (>= "[0-9]*")") ;;
    *) echo "$(basename "$1") needs more than the C library: $(dpkg-deb -f "$1" Depends)"; return 1 ;;
  esac
}

cmake -S . -B build > /dev/null
cmake --build build -j"$jobs" > /dev/null
(cd build && cpack -G DEB -B "$pkg/native" > /dev/null)
check "$pkg"/native/*.deb

for t in i686:qemu-i386 aarch64:qemu-aarch64 s390x:qemu-s390x; do
  arch=${t%%:*}
  dir=build-deb-$arch
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/linux-$arch.cmake" -DBYTETOOLS_CROSS_STATIC=OFF \
    -DBUILD_TESTING=OFF -DBYTETOOLS_WERROR=ON > /dev/null
  cmake --build "$dir" -j"$jobs" > /dev/null
  (cd "$dir" && cpack -G DEB -B "$pkg/$arch" > /dev/null)
  check "$pkg/$arch"/*.deb
  BYTETOOLS_RUNNER="${t##*:} -L /usr/$arch-linux-gnu" bash tests/package_test.sh "$dir"
done
