# The Debian packages of every release architecture: amd64 here and,
# cross-built against each target's own C library, the rest. Each package is
# built in two fresh folders one after the other (every file of the second
# build is newer), without SOURCE_DATE_EPOCH, and the two compared byte for
# byte; each is as lintian sees it (no tag at any level, pedantic included,
# beyond the overrides the package carries) and depends on the C library
# alone; and each cross package is unpacked and its programs run under
# qemu-user with the target's library folder, every byte value through
# vizenc and vizdec and back included.
cross="i386 arm64 s390x armhf armel ppc64el mips64el riscv64"
need_packages lintian dpkg-dev qemu-user $(cross_compilers $cross)
unset SOURCE_DATE_EPOCH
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
# package ARCH CMAKE-OPTION...: the package built in build-deb-ARCH and again
# in build-deb2-ARCH, the same bytes from both, and checked; it is left in
# $pkg/ARCH.
package() {
  local arch=$1 n
  shift
  for n in "" 2; do
    cmake -S . -B "build-deb$n-$arch" -DBUILD_TESTING=OFF -DBYTETOOLS_WERROR=ON "$@" > /dev/null
    cmake --build "build-deb$n-$arch" -j"$jobs" > /dev/null
    (cd "build-deb$n-$arch" && cpack -G DEB -B "$pkg/$arch$n" > /dev/null)
  done
  local a=("$pkg/$arch"/*.deb) b=("$pkg/${arch}2"/*.deb)
  cmp "${a[0]}" "${b[0]}"
  echo "reproducible: $(basename "${a[0]}") is the same from both builds"
  check "${a[0]}"
}

package amd64
for arch in $cross; do
  cross_target "$arch"
  package "$arch" -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake -DBYTETOOLS_CROSS_ARCH="$arch" \
    -DBYTETOOLS_CROSS_STATIC=OFF
  BYTETOOLS_RUNNER="$qemu -L /usr/$triple" bash tests/package_test.sh "build-deb-$arch"
done
