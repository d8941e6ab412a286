#!/usr/bin/env bash
# Runs each named tool from BINDIR on a small file and checks its standard
# output, its written file and its exit status byte for byte; with both
# vizenc and vizdec, every byte value goes through the two and back.
#   run_installed.sh BINDIR TOOL...
# BYTETOOLS_RUNNER, when set, is the command (with its arguments) that runs
# the programs, as "qemu-aarch64 -L /usr/aarch64-linux-gnu" runs those of
# another processor. Standard output is text mode, so its lines end in CR LF.
set -u
bin=$(cd "$1" && pwd) || exit 1
shift
read -r -a runner <<< "${BYTETOOLS_RUNNER:-}"
# run TOOL ARG...
run() { "${runner[@]}" "$bin/$1" "${@:2}"; }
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
      run vizenc sample > got; check "vizenc sample" 0 want got $?
      ;;
    vizdec)
      run vizdec sample.viz -o got; check "vizdec sample.viz -o got" 0 sample got $?
      ;;
    hexpeek)
      printf '     0 48690979 6f750a%20s |Hi.you.%9s| 00000\r\n' '' '' > want
      run hexpeek sample > got; check "hexpeek sample" 0 want got $?
      ;;
    ebcpeek)
      printf '     0 c889%31s |Hi%14s| 00000\r\n' '' '' > want
      run ebcpeek ebcdic > got; check "ebcpeek ebcdic" 0 want got $?
      ;;
    bytematch)
      : > want
      run bytematch sample same > got; check "bytematch sample same" 0 want got $?
      printf 'Difference at character 6 (line 1)\r\n' > want
      run bytematch sample other > got; check "bytematch sample other" 1 want got $?
      ;;
    *)
      echo "FAIL unknown tool $tool"
      failed=1
      ;;
  esac
done

given=" $* "
if [[ $given == *" vizenc "* && $given == *" vizdec "* ]]; then
  for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done > bytes
  printf '\r\n\n\r\032end' >> bytes
  run vizenc -o bytes.viz bytes && run vizdec bytes.viz -o got
  check "vizenc -o bytes.viz bytes, vizdec bytes.viz -o got" 0 bytes got $?
fi
exit $failed
