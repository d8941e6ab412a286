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
# Files of root's for the moves of files of another owner: a sticky folder
# with two files, and a file the user may read but not link (the move by name).
mkdir -m 1777 "$work/sticky"
printf 'same\n' > "$work/sticky/f1"
printf 'same\n' > "$work/sticky/f2"
chmod 0666 "$work/sticky/f1"
chmod 0644 "$work/sticky/f2"
printf 'same\n' > "$work/foreign"
chmod 0644 "$work/foreign"
as_user() { setpriv --reuid="$uid" --regid="$gid" --clear-groups env HOME="$work" TMPDIR="$work/tmp" "$@"; }
if ! as_user BYTETOOLS_TOOL_DIR="$work/bin" BYTETOOLS_STICKY_FOLDER="$work/sticky" "$work/bin/bytetools_tests" \
  > "$work/log" 2>&1; then
  cat "$work/log"
  exit 1
fi
grep -E '^\[  (PASSED|SKIPPED) +\] [0-9]+ test' "$work/log"
# The rows this stage is for must have run and passed: one skipped, or
# renamed so that it is not found here, fails the stage.
for row in FaultsUnreadable.EachToolReportsTheOpenFailure \
  Move/BytematchFailedMove.LeavesBothAsTheyWere/{SecondFolderReadOnly,FirstFolderReadOnly,StickyFolderOfAnotherOwner}; do
  grep -qF "[       OK ] $row (" "$work/log" || { echo "the permission row $row did not run" >&2; exit 1; }
done
# bytematch -mv by name (root's file cannot be linked by the user) against a
# loop that exchanges FILE1's name with a third file, then FILE2's: 300 tries each.
for path in fallback fallback-second; do
  as_user "$work/bin/bytematch_move_race" "$work/bin/bytematch" "$path" 300 "$work/foreign"
done
