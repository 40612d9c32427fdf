#!/bin/sh
# The GUI tests' own temporary folder: gone after a program that ended well, one that left
# something there (which is named), one killed and one that failed; the status is the program's.
runner=$1
failures=0
# check WHAT STATUS PRINTS SCRIPT: runs SCRIPT in its own folder and checks the status, that the
# error output names PRINTS as left (names nothing when PRINTS is empty) and that the folder is gone.
check() {
    what=$1 want=$2 prints=$3 script=$4
    record=$(mktemp)
    errors=$(QOR_RECORD=$record sh "$runner" sh -c "echo \"\$TMPDIR\" > \"\$QOR_RECORD\"; $script" 2>&1 >/dev/null)
    status=$?
    folder=$(cat "$record")
    rm -f "$record"
    if [ "$status" -ne "$want" ]; then
        echo "$what: status $status, not $want"
        failures=$((failures + 1))
    fi
    if [ -z "$folder" ] || [ -e "$folder" ]; then
        echo "$what: the folder '$folder' is still there"
        failures=$((failures + 1))
    fi
    case "$errors" in
    *"$prints"*) ;;
    *)
        echo "$what: the error output is '$errors', without '$prints'"
        failures=$((failures + 1))
        ;;
    esac
    case "$prints:$errors" in
    :*"left this"*)
        echo "$what: the error output is '$errors'"
        failures=$((failures + 1))
        ;;
    esac
}
check "a clean run" 0 "" "true"
check "a run that leaves a file" 0 "./settings/Quorrel.conf" \
    'mkdir "$TMPDIR/settings" && touch "$TMPDIR/settings/Quorrel.conf"'
check "a run killed after making a folder" 137 "./runtime" 'mkdir "$TMPDIR/runtime" && kill -9 $$'
check "a failed run that leaves a file" 3 "./left" 'touch "$TMPDIR/left" && exit 3'
[ "$failures" -eq 0 ] && echo "passed"
exit "$failures"
