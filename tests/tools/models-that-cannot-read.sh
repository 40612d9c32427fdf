#!/bin/sh
# models-that-cannot-read.sh make FOLDER SCRAMBLER TINY
#   Lays out two model sets under the small set's file names in FOLDER: "scrambled", the small
#   real models of $QOR_SMALL_MODEL_FILES with their weights scrambled, and "tiny", the tiny
#   random-weight test models of the folder TINY.
# models-that-cannot-read.sh fail FOLDER SETS PROGRAM TEST...
#   Runs the named tests of the program on each of the sets (a comma-separated list of the two)
#   and passes only if every one of them fails on each: a test that passes on a model that cannot
#   read asserts nothing the model read.
# Without $QOR_SMALL_MODEL_FILES both skip (status 77), as the real-model tests do.
set -u
[ -n "${QOR_SMALL_MODEL_FILES:-}" ] || { echo "QOR_SMALL_MODEL_FILES names no folder: run scripts/models --tests"; exit 77; }
# The file names of the tests' small set, by job: page reader, its projector and embedder, then
# the reranker that the tests of reranking load beside them.
set_files="SmolVLM-256M-Instruct-Q8_0.gguf mmproj-SmolVLM-256M-Instruct-F16.gguf paraphrase-multilingual-MiniLM-L12-v2-Q8_0.gguf ms-marco-MiniLM-L6-v2-F16.gguf"
tiny_files="tiny-text.gguf tiny-projector.gguf tiny-embedding.gguf tiny-reranker.gguf"
action=$1 folder=$2
shift 2

if [ "$action" = make ]; then
    scrambler=$1 tiny=$(cd "$2" && pwd) || exit 1
    rm -rf "$folder"
    mkdir -p "$folder/scrambled" "$folder/tiny" || exit 1
    for name in $set_files; do
        "$scrambler" "$QOR_SMALL_MODEL_FILES/$name" "$folder/scrambled/$name" || exit 1
    done
    set -- $tiny_files
    for name in $set_files; do
        ln -s "$tiny/$1" "$folder/tiny/$name" || exit 1
        shift
    done
    exit 0
fi

sets=$(echo "$1" | tr ',' ' ') program=$2
shift 2
filter=$(echo "$@" | tr ' ' ':')
status=0
for set in $sets; do
    [ -f "$folder/$set/$(echo $set_files | cut -d' ' -f1)" ] || { echo "$folder/$set is not made"; exit 1; }
    echo "== on the $set models"
    output=$(QOR_SMALL_MODEL_FILES="$folder/$set" "$program" --gtest_filter="$filter" 2>&1)
    echo "$output" | grep -E '^\[ +(OK|FAILED|SKIPPED) +\] [^ ]+ \(' | sort -u
    for name in "$@"; do
        if ! echo "$output" | grep -qF "[  FAILED  ] $name ("; then
            echo "$name did not fail on the $set models"
            status=1
        fi
    done
done
[ "$status" -eq 0 ] && echo "every test failed on every set"
exit "$status"
