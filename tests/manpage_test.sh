#!/usr/bin/env bash
# Formats each manual page for the printer and for the terminal with every
# groff warning enabled; any warning fails the page.
#   manpage_test.sh MANDIR
# Exits 77 (skipped) where groff is missing.
set -u
command -v groff > /dev/null || { echo "skip: needs groff"; exit 77; }
failed=0
for page in vizenc vizdec hexpeek bytematch; do
  for device in ps utf8; do
    warnings=$(groff -man -ww -z -T"$device" "$1/$page.1" 2>&1)
    if [ -n "$warnings" ]; then
      echo "FAIL $page.1 (-T$device):"
      echo "$warnings"
      failed=1
    fi
  done
  [ $failed = 0 ] && echo "ok   $page.1"
done
exit $failed
