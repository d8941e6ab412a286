#!/usr/bin/env bash
# Builds the Windows zip with cpack from a Windows build folder into a
# temporary folder and checks what a Windows user unpacks: one top folder
# with exactly the programs of the build's tools under each of their names,
# the README and the tools' manual pages as text; programs that are Windows
# executables, stripped, each other name of a tool (ebcpeek.exe) the same
# program as the tool; texts with CR LF line ends.
#   zip_test.sh BUILD-WIN
set -u
build=$(cd "$1" && pwd) || exit 1
here=$(cd "$(dirname "$0")" && pwd)
cmake=${CMAKE:-cmake}
cpack=${CPACK:-cpack}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }
. "$here/tools.sh"
read_tools "$build"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
top=bytetools-$version-win64
[ -e "$build/install_record.cmake" ] && cp "$build/install_record.cmake" "$tmp/record.before"
(cd "$build" && "$cpack" -G ZIP -B "$tmp/pkg") > "$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }
zip=$tmp/pkg/$top.zip
[ -f "$zip" ] || { ls -l "$tmp/pkg"; fail "no $top.zip"; exit 1; }
echo "ok   $top.zip"
if [ -e "$tmp/record.before" ]; then
  cmp -s "$tmp/record.before" "$build/install_record.cmake" || fail "cpack changed the install record"
else
  [ -e "$build/install_record.cmake" ] && fail "cpack recorded its staged tree for uninstall"
fi

{
  for t in "${tools[@]}"; do echo "$top/bin/$t.exe"; done
  for t in "${pages[@]}"; do echo "$top/doc/$t.txt"; done
  echo "$top/README.txt"
} | sort > "$tmp/want"
"$cmake" -E tar tf "$zip" | grep -v '/$' | sort > "$tmp/got"
diff "$tmp/want" "$tmp/got" > /dev/null || { fail "zip files differ (want, got):"; diff "$tmp/want" "$tmp/got"; }

mkdir "$tmp/x" && (cd "$tmp/x" && "$cmake" -E tar xf "$zip") || { fail "cannot unpack $zip"; exit 1; }
cd "$tmp/x/$top" || exit 1
for t in "${tools[@]}"; do
  exe=bin/$t.exe
  [ -f "$exe" ] || continue
  [ "$(head -c 2 "$exe")" = MZ ] || fail "$exe is not a Windows program"
  objdump -h "$exe" 2> /dev/null | grep -q '\.debug_' && fail "$exe is not stripped"
done
for other in "${!alias_of[@]}"; do
  t=${alias_of[$other]}
  cmp -s "bin/$other.exe" "bin/$t.exe" || fail "$other.exe is not the same program as $t.exe"
done
texts=(README.txt)
for t in "${pages[@]}"; do texts+=("doc/$t.txt"); done
for t in "${texts[@]}"; do
  [ -f "$t" ] || continue
  # Every line feed follows a carriage return, and a page is text, not roff.
  [ "$(tr -cd '\n' < "$t" | wc -c)" = "$(grep -c $'\r$' "$t")" ] || fail "$t has lines without CR LF"
  case $t in
    doc/*)
      grep -q '^\.TH\|^\.SH' "$t" && fail "$t is roff, not text"
      grep -q '^NAME' "$t" || fail "$t has no NAME section"
      ;;
  esac
done

[ $failed = 0 ] && echo "zip: all checks passed"
exit $failed
