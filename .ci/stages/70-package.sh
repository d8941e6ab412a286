# The Debian package as lintian sees it: no tag at any level, pedantic
# included, beyond the overrides the package carries.
need_packages lintian file dpkg-dev
cmake -S . -B build > /dev/null
cmake --build build -j"$jobs" > /dev/null
pkg=$(mktemp -d)
trap 'rm -rf "$pkg"' EXIT
(cd build && cpack -G DEB -B "$pkg" > /dev/null)
lintian --display-info --pedantic --tag-display-limit 0 --fail-on error,warning,info,pedantic "$pkg"/*.deb
echo "lintian: $(basename "$pkg"/*.deb) is clean"
