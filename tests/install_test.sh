#!/usr/bin/env bash
# Installs the build into a fresh prefix, as a user would, and checks what
# lands there: the programs, the ebcpeek link, the manual pages, nothing
# outside the prefix, an uninstall by the manifest that leaves no file
# behind, and each installed program run on a small file.
#   install_test.sh BUILD BINDIR MANDIR
set -u
build=$1 bindir=$2 mandir=$3
here=$(cd "$(dirname "$0")" && pwd)
cmake=${CMAKE:-cmake}

. "$here/install_common.sh"

P=$tmp/prefix
"$cmake" --install "$build" --prefix "$P" > "$tmp/log" || { cat "$tmp/log"; exit 1; }

# Exactly these files, links included.
{
  for t in "${tools[@]}"; do echo "$P/$bindir/$t"; done
  for t in vizenc vizdec hexpeek bytematch ebcpeek; do echo "$P/$mandir/man1/$t.1"; done
} | sort > "$tmp/want"
find "$P" ! -type d | sort > "$tmp/got"
diff "$tmp/want" "$tmp/got" > /dev/null || { fail "installed files differ (want, got):"; diff "$tmp/want" "$tmp/got"; }

for pair in "$bindir/ebcpeek $bindir/hexpeek" "$mandir/man1/ebcpeek.1 $mandir/man1/hexpeek.1"; do
  set -- $pair
  [ -e "$P/$2" ] || continue
  if [ -L "$P/$1" ] && [ "$P/$1" -ef "$P/$2" ]; then echo "ok   $1 links to $2"; else fail "$1 is not a link to $2"; fi
done

# Nothing written outside the prefix, and the manifest names every file.
grep -E '^-- (Installing|Up-to-date):' "$tmp/log" | grep -v -- "-- [A-Za-z-]*: $P/" && fail "installed outside $P"
sort "$manifest" | diff "$tmp/got" - > /dev/null || { fail "install_manifest.txt differs from the installed files:"; sort "$manifest" | diff "$tmp/got" -; }

if command -v man > /dev/null; then
  for t in vizenc vizdec hexpeek bytematch ebcpeek; do
    found=$(man -M "$P/$mandir" -w "$t" 2> /dev/null)
    [ -n "$found" ] && [ "$found" -ef "$P/$mandir/man1/$t.1" ] || fail "man $t does not find its page"
  done
fi

bash "$here/run_installed.sh" "$P/$bindir" "${tools[@]}" || failed=1

# Uninstall as the README says: nothing may be left behind.
xargs rm < "$manifest"
left=$(find "$P" ! -type d)
[ -z "$left" ] || fail "left after uninstall: $left"

[ $failed = 0 ] && echo "install: all checks passed"
exit $failed
