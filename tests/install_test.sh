#!/usr/bin/env bash
# Installs the build into a fresh prefix, as a user would, and checks what
# lands there: the programs, the ebcpeek link, the manual pages, nothing
# outside the prefix, each installed program run on a small file, and the
# uninstall target, which removes what was installed and nothing else.
#   install_test.sh BUILD BINDIR MANDIR
set -u
build=$1 bindir=$2 mandir=$3
here=$(cd "$(dirname "$0")" && pwd)
cmake=${CMAKE:-cmake}

. "$here/install_common.sh"

P="$tmp/my prefix"
"$cmake" --install "$build" --prefix "$P" > "$tmp/log" || { cat "$tmp/log"; exit 1; }

# Exactly these files, links included.
{
  for t in "${tools[@]}"; do echo "$P/$bindir/$t"; echo "$P/$mandir/man1/$t.1"; done
} | sort > "$tmp/want"
find "$P" ! -type d | sort > "$tmp/got"
cp "$tmp/got" "$tmp/installed"
diff "$tmp/want" "$tmp/got" > /dev/null || { fail "installed files differ (want, got):"; diff "$tmp/want" "$tmp/got"; }

for other in "${!alias_of[@]}"; do
  t=${alias_of[$other]}
  for pair in "$bindir/$other $bindir/$t" "$mandir/man1/$other.1 $mandir/man1/$t.1"; do
    set -- $pair
    [ -e "$P/$2" ] || continue
    if [ -L "$P/$1" ] && [ "$P/$1" -ef "$P/$2" ]; then echo "ok   $1 links to $2"; else fail "$1 is not a link to $2"; fi
  done
done

# Nothing written outside the prefix, and the manifest names every file.
grep -E '^-- (Installing|Up-to-date):' "$tmp/log" | grep -v -- "-- [A-Za-z-]*: $P/" && fail "installed outside $P"
sort "$manifest" | diff "$tmp/got" - > /dev/null || { fail "install_manifest.txt differs from the installed files:"; sort "$manifest" | diff "$tmp/got" -; }

if command -v man > /dev/null; then
  for t in "${tools[@]}"; do
    found=$(man -M "$P/$mandir" -w "$t" 2> /dev/null)
    [ -n "$found" ] && [ "$found" -ef "$P/$mandir/man1/$t.1" ] || fail "man $t does not find its page"
  done
fi

bash "$here/run_installed.sh" "$P/$bindir" "${tools[@]}" || failed=1

# Uninstall. A second install goes into a prefix whose name a shell or a
# CMake list would split. A staged install for a system prefix, as cpack
# makes one, is not recorded, so the system's own file stays, as do a file
# changed since it was installed and one that was never installed;
# everything else goes, and the staged tree is not touched.
Q="$tmp/odd [name] 'with' \"quotes\" \$HOME *; and more"
"$cmake" --install "$build" --prefix "$Q" > "$tmp/log" || { cat "$tmp/log"; exit 1; }
S=$tmp/system
mkdir -p "$S/$bindir"
echo "the system's own" > "$S/$bindir/vizenc"
DESTDIR="$tmp/staged" "$cmake" --install "$build" --prefix "$S" > "$tmp/log" || { cat "$tmp/log"; exit 1; }
echo "not from the build" > "$P/$bindir/mine"
echo "changed" >> "$Q/$mandir/man1/vizenc.1"

"$cmake" --build "$build" --target uninstall > "$tmp/log" 2>&1 || { cat "$tmp/log"; fail "uninstall failed"; }
printf '%s\n' "$P/$bindir/mine" "$Q/$mandir/man1/vizenc.1" "$S/$bindir/vizenc" | sort > "$tmp/want"
find "$P" "$Q" "$S" ! -type d | sort > "$tmp/got"
diff "$tmp/want" "$tmp/got" > /dev/null || { fail "left after uninstall (want, got):"; diff "$tmp/want" "$tmp/got"; }
grep -qF -- "-- Changed since it was installed, left in place: $Q/$mandir/man1/vizenc.1" "$tmp/log" ||
  fail "uninstall does not tell of the changed file"
[ "$(find "$tmp/staged" ! -type d | wc -l)" = "$(wc -l < "$tmp/installed")" ] || fail "uninstall touched the staged install"
[ -e "$record" ] && fail "install record left after a complete uninstall"
"$cmake" --build "$build" --target uninstall > "$tmp/log" 2>&1 && grep -q -- "-- Nothing to uninstall" "$tmp/log" ||
  { cat "$tmp/log"; fail "a second uninstall does not find nothing to do"; }

[ $failed = 0 ] && echo "install: all checks passed"
exit $failed
