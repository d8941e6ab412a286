# The test program of stage 10 once more as a user without root's rights
# (nobody), so that the rows of an unreadable file and an unwritable folder,
# which root always passes, run as well. The tree may sit in a folder only
# root can enter: the programs are copied into a folder of that user's own,
# and the tests make their files there too.
command -v setpriv >/dev/null || need_packages util-linux
test -x build/bin/bytetools_tests
uid=$(id -u nobody)
gid=$(id -g nobody)
work=$(mktemp -d /dev/shm/bytetools-unprivileged-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp -a build/bin "$work/bin"
mkdir "$work/tmp"
chown -R "$uid:$gid" "$work"
if ! setpriv --reuid="$uid" --regid="$gid" --clear-groups \
  env HOME="$work" TMPDIR="$work/tmp" BYTETOOLS_TOOL_DIR="$work/bin" "$work/bin/bytetools_tests" > "$work/log" 2>&1; then
  cat "$work/log"
  exit 1
fi
grep -E '^\[  (PASSED|SKIPPED) +\] [0-9]+ test' "$work/log"
# The rows this stage is for must have run, not skipped.
if grep -E '^\[  SKIPPED \] (FaultsUnreadable|BytematchMove\.RefusedMove|BytematchMove\.FirstNameThatCannotGo)' "$work/log"; then
  echo "the permission rows were skipped" >&2
  exit 1
fi
