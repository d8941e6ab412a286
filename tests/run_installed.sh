#!/usr/bin/env bash
# Runs each named tool from BINDIR on a small file and checks its standard
# output, its written file and its exit status byte for byte.
#   run_installed.sh BINDIR TOOL...
# Standard output is text mode, so its lines end in CR LF.
set -u
bin=$(cd "$1" && pwd) || exit 1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0

# check NAME EXPECTED-STATUS EXPECTED-FILE ACTUAL-FILE STATUS
check() {
  if [ "$5" -ne "$2" ]; then
    echo "FAIL $1: exit status $5, expected $2"
    failed=1
  elif ! cmp -s "$3" "$4"; then
    echo "FAIL $1: output differs; expected, then got:"
    od -c "$3"
    od -c "$4"
    failed=1
  else
    echo "ok   $1"
  fi
}

printf 'Hi\tyou\n' > sample
printf 'Hi\tyoU\n' > other
cp sample same
printf 'Hi^Tyou^N\n' > sample.viz
printf '\310\211' > ebcdic # "Hi" in EBCDIC

for tool in "$@"; do
  case $tool in
    vizenc)
      printf 'Hi^Tyou^N\r\n' > want
      "$bin/vizenc" sample > got; check "vizenc sample" 0 want got $?
      ;;
    vizdec)
      "$bin/vizdec" sample.viz -o got; check "vizdec sample.viz -o got" 0 sample got $?
      ;;
    hexpeek)
      printf '     0 48690979 6f750a%20s |Hi.you.%9s| 00000\r\n' '' '' > want
      "$bin/hexpeek" sample > got; check "hexpeek sample" 0 want got $?
      ;;
    ebcpeek)
      printf '     0 c889%31s |Hi%14s| 00000\r\n' '' '' > want
      "$bin/ebcpeek" ebcdic > got; check "ebcpeek ebcdic" 0 want got $?
      ;;
    bytematch)
      : > want
      "$bin/bytematch" sample same > got; check "bytematch sample same" 0 want got $?
      printf 'Difference at character 6 (line 1)\r\n' > want
      "$bin/bytematch" sample other > got; check "bytematch sample other" 1 want got $?
      ;;
    *)
      echo "FAIL unknown tool $tool"
      failed=1
      ;;
  esac
done
exit $failed
