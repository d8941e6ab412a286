#!/usr/bin/env bash
# Formats the manual page of each tool of the build for the printer and for
# the terminal with every groff warning enabled, and lints it with mandoc
# where that is installed; any warning fails the page.
#   manpage_test.sh MANDIR BUILD
# Exits 77 (skipped) where groff is missing.
set -u
. "$(dirname "$0")/tools.sh"
read_tools "$2"
command -v groff > /dev/null || { echo "skip: needs groff"; exit 77; }

# quiet LABEL COMMAND...: fails, showing what COMMAND said, when it says anything.
quiet() {
  local label=$1 said
  shift
  said=$("$@" 2>&1)
  [ -z "$said" ] && return 0
  echo "FAIL $label:"
  echo "$said"
  return 1
}

failed=0
for page in "${pages[@]}"; do
  file=$1/$page.1
  ok=1
  quiet "$page.1 (groff)" groff -man -ww -z "$file" || ok=0
  quiet "$page.1 (groff -Tutf8)" groff -man -ww -z -Tutf8 "$file" || ok=0
  if command -v mandoc > /dev/null; then
    quiet "$page.1 (mandoc)" mandoc -Tlint "$file" || ok=0
  fi
  if [ $ok = 1 ]; then echo "ok   $page.1"; else failed=1; fi
done
exit $failed
