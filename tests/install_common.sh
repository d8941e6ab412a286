# Shared by the install and package tests, sourced with the build folder in
# $build: the programs to expect, a scratch folder that is removed at the
# end, and the build's own install_manifest.txt kept safe, since
# cmake --install and cpack both rewrite it.
tools=(vizenc vizdec hexpeek ebcpeek bytematch)

tmp=$(mktemp -d)
manifest=$build/install_manifest.txt
[ -e "$manifest" ] && cp -p "$manifest" "$tmp/manifest.saved"
cleanup() {
  if [ -e "$tmp/manifest.saved" ]; then mv "$tmp/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

failed=0
fail() { echo "FAIL $*"; failed=1; }
