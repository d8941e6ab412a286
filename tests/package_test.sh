#!/usr/bin/env bash
# Builds the Debian package with cpack into a temporary folder, unpacks it
# with dpkg -x into a temporary root, checks what Debian asks of it beside
# the tools (compressed manual pages, copyright, changelog, the dependency
# on the C library) and runs each tool from there, through BYTETOOLS_RUNNER
# when that is set (see run_installed.sh), as for a package built for
# another processor.
#   package_test.sh BUILD
# Exits 77 (skipped) where cpack, dpkg, or what the packing needs to find
# the package's architecture and dependencies (dpkg-dev) is missing.
set -u
build=$(cd "$1" && pwd) || exit 1
here=$(cd "$(dirname "$0")" && pwd)
cpack=${CPACK:-cpack}
for need in "$cpack" dpkg dpkg-shlibdeps dpkg-architecture; do
  command -v "$need" > /dev/null || { echo "skip: needs cpack, dpkg and dpkg-dev"; exit 77; }
done

. "$here/install_common.sh"

(cd "$build" && "$cpack" -G DEB -B "$tmp/pkg") > "$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }
debs=("$tmp"/pkg/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { ls -l "$tmp/pkg"; fail "expected one .deb"; exit 1; }
deb=${debs[0]}
[ -e "$record" ] && fail "cpack recorded its staged tree for uninstall"
name=$(basename "$deb")
want_name="bytetools_$(dpkg-deb -f "$deb" Version)_$(dpkg-deb -f "$deb" Architecture).deb"
[ "$(dpkg-deb -f "$deb" Package)" = bytetools ] || fail "package name is not bytetools"
[ "$name" = "$want_name" ] || fail "file name $name, expected $want_name"
# The programs load the C library of the system they are installed on.
case ", $(dpkg-deb -f "$deb" Depends), " in
  *", libc6 (>= "[0-9]*"), "*) ;;
  *) fail "the package does not depend on libc6 with a version: $(dpkg-deb -f "$deb" Depends)" ;;
esac
echo "ok   $name"

dpkg -x "$deb" "$tmp/root"
doc=./usr/share/doc/bytetools
{
  for t in "${tools[@]}"; do echo "./usr/bin/$t"; echo "./usr/share/man/man1/$t.1.gz"; done
  echo "$doc/copyright"
  echo "$doc/changelog.gz"
  echo ./usr/share/lintian/overrides/bytetools
} | sort > "$tmp/want"
(cd "$tmp/root" && find . ! -type d | sort) > "$tmp/got"
diff "$tmp/want" "$tmp/got" > /dev/null || { fail "package files differ (want, got):"; diff "$tmp/want" "$tmp/got"; }

for other in "${!alias_of[@]}"; do
  t=${alias_of[$other]}
  for pair in "bin/$other bin/$t" "share/man/man1/$other.1.gz share/man/man1/$t.1.gz"; do
    set -- $pair
    [ -e "$tmp/root/usr/$2" ] || continue
    [ -L "$tmp/root/usr/$1" ] && [ "$tmp/root/usr/$1" -ef "$tmp/root/usr/$2" ] || fail "$1 is not a link to $2 in the package"
  done
done

# Each page is the installed page compressed, and the changelog's latest
# entry is for the packaged version.
for t in "${pages[@]}"; do
  page=$tmp/root/usr/share/man/man1/$t.1.gz
  [ -f "$page" ] || continue
  gzip -dc "$page" | cmp -s - "$build/man/$t.1" || fail "$t.1.gz is not the page $t.1 compressed"
done
if [ -f "$tmp/root/$doc/changelog.gz" ]; then
  top=$(gzip -dc "$tmp/root/$doc/changelog.gz" | head -n 1)
  case $top in
    "bytetools ($(dpkg-deb -f "$deb" Version)) "*) ;;
    *) fail "the changelog's latest entry is not for version $(dpkg-deb -f "$deb" Version): $top" ;;
  esac
fi

bash "$here/run_installed.sh" "$tmp/root/usr/bin" "${tools[@]}" || failed=1

[ $failed = 0 ] && echo "package: all checks passed"
exit $failed
