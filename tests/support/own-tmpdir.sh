#!/bin/sh
# Runs a test program with a temporary folder of its own ($TMPDIR) and removes the folder when the
# program has ended, however it ended: its own removals run only at a plain exit, not after a
# crash, an abort or an _exit, nor in a child it started. What a program left there is named on
# its error output; the status stays the program's (a test's library folder can still be written
# by its last task while the test's own removal runs, which is not the test's failure). The folder's name is short: the browser's socket lies a few
# folders below it and a socket's path has at most 107 bytes.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/q-XXXXXX") || exit 1
# Others may pass through, as through the shared folder: a test's server may run as another user
# (under root the IMAP server keeps its mail as nobody).
chmod 755 "$scratch"
TMPDIR=$scratch "$@"
status=$?
left=$(cd "$scratch" && find . -mindepth 1 -maxdepth 3 | head -n 20)
rm -rf "$scratch"
if [ -n "$left" ]; then
    echo "The test left this in its temporary folder:" >&2
    echo "$left" >&2
fi
exit "$status"
