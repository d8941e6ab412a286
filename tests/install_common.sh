# Shared by the install and package tests, sourced with the build folder in
# $build: the tools to expect (tools.sh), a scratch folder that is removed at the
# end, and the build's own install_manifest.txt and install_record.cmake
# kept safe, since cmake --install and cpack rewrite the first and the
# install test installs and uninstalls with the second. The record is moved
# aside, so that the test's uninstall never reaches what a user installed.
. "$(dirname "${BASH_SOURCE[0]}")/tools.sh"
read_tools "$build"

tmp=$(mktemp -d)
manifest=$build/install_manifest.txt
record=$build/install_record.cmake
[ -e "$manifest" ] && cp -p "$manifest" "$tmp/manifest.saved"
[ -e "$record" ] && mv "$record" "$tmp/record.saved"
cleanup() {
  if [ -e "$tmp/manifest.saved" ]; then mv "$tmp/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  if [ -e "$tmp/record.saved" ]; then mv "$tmp/record.saved" "$record"; else rm -f "$record"; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

failed=0
fail() { echo "FAIL $*"; failed=1; }
