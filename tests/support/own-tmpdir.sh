#!/bin/sh
# Runs a test program with a temporary folder of its own ($TMPDIR) and removes the folder when the
# program has ended, however it ended: its own removals run only at a plain exit, not after a
# crash, an abort or an _exit, nor in a child it started. A program that passed but left anything
# there fails, naming what it left. The folder's name is short: the browser's socket lies a few
# folders below it and a socket's path has at most 107 bytes.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/q-XXXXXX") || exit 1
# Others may pass through, as through the shared folder: a test's server may run as another user
# (under root the IMAP server keeps its mail as nobody).
chmod 755 "$scratch"
TMPDIR=$scratch "$@"
status=$?
left=$(cd "$scratch" && find . -mindepth 1 -maxdepth 3 | head -n 20)
rm -rf "$scratch"
if [ "$status" -eq 0 ] && [ -n "$left" ]; then
    echo "The test left this in its temporary folder:" >&2
    echo "$left" >&2
    exit 1
fi
exit "$status"
