#!/usr/bin/env bash
# quorvel-io, as built beside the simulated board, when what lies at the
# board's place in the login's runtime folder is not a board's file, or when
# the runtime folder is full (a tmpfs of 8 KiB, in a user and mount namespace
# of the test's own): each program still reads what it switched, nothing
# hangs, and what was found there is left as it was.
#
#   board_file_test.sh QUORVEL_IO
# The commands run in the namespace are expanded there, not here.
# shellcheck disable=SC2016
set -u

program=$(realpath "$1")
# A program killed by a signal leaves no core file, wherever the system puts them.
ulimit -c 0
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0 passes=0 skipped=''

fail() { echo "FAIL: $case: $*"; failures=$((failures + 1)); }

# Runs quorvel-io with the arguments, for 10 s at most, the runtime folder
# being $runtime; sets status, and out and err with their lines joined by ";".
quorvel_io() {
    XDG_RUNTIME_DIR=$runtime timeout -k 5 10 "$program" "$@" </dev/null >"$work/out" 2>"$work/err"
    status=$?
    out=$(paste -sd ';' "$work/out") err=$(paste -sd ';' "$work/err")
}

# agrees: what the last run gave is what "open 5 read 5" gives on a board.
agrees() {
    [ "$status" = 0 ] || fail "exit status $status, expected 0 (124: it hung)"
    [ "$out" = open ] || fail "read 5 after open 5 printed \"$out\", expected \"open\""
    [ "$err" = "" ] || fail "stderr: \"$err\""
}

done_case() {
    if [ "$failures" -eq "$before" ]; then passes=$((passes + 1)); echo "ok: $case"; fi
}

# What a path is, as it can be compared: its type, size and contents.
describe() {
    stat -c '%F %s' "$1"
    if [ -f "$1" ] && [ ! -L "$1" ]; then od -An -tx1 "$1"; fi
    if [ -L "$1" ]; then readlink "$1"; fi
}

# A new runtime folder of the user's own, and in it the folder of the board's file.
new_runtime() {
    runtime=$work/$1
    mkdir -m 0700 "$runtime" && mkdir -m 0700 "$runtime/quorvel-demo"
    board=$runtime/quorvel-demo/simulated-board
}

# Each maker puts at $board what is not a board's file.
named_pipe() { mkfifo "$board"; }
folder() { mkdir "$board"; }
shorter_file() { printf '\1\0\0\0\0' >"$board"; }
longer_file() { head -c 4096 /dev/zero >"$board"; }
link_to_a_board() { head -c 21 /dev/zero >"$work/elsewhere" && ln -s "$work/elsewhere" "$board"; }
another_users_board() { head -c 21 /dev/zero >"$board" && chown 65534 "$board"; }

declare -A names=([named_pipe]="a named pipe" [folder]="a folder" [shorter_file]="a file shorter than a board's"
    [longer_file]="a file longer than a board's" [link_to_a_board]="a symbolic link to a board's file"
    [another_users_board]="a board's file of another user's")
for maker in named_pipe folder shorter_file longer_file link_to_a_board another_users_board; do
    case="${names[$maker]} at the board's place"
    before=$failures
    if [ "$maker" = another_users_board ] && [ "$(id -u)" -ne 0 ]; then
        echo "skipped: $case (only root can give a file to another user)"
        skipped=yes
        continue
    fi
    new_runtime "$maker"
    "$maker" || { fail "cannot make it"; continue; }
    found=$(describe "$board"; [ ! -L "$board" ] || describe "$work/elsewhere")
    quorvel_io open 5 read 5
    agrees
    [ "$(describe "$board"; [ ! -L "$board" ] || describe "$work/elsewhere")" = "$found" ] \
        || fail "it was changed: $(describe "$board")"
    # A program of its own board, which the next does not share.
    quorvel_io read 5
    [ "$status:$out" = 0:close ] || fail "the next program read \"$out\", status $status"
    done_case
done

# In a tmpfs of 8 KiB over the runtime folder, filled after PREPARE (a shell
# command that may use $board) ran, the shell command TEST runs with $program,
# $board and $out (a file for its output) set. Sets status and out as run does.
in_full_folder() {
    local prepare=$1 test=$2 as_root=--map-root-user
    [ "$(id -u)" -ne 0 ] || as_root=
    XDG_RUNTIME_DIR=$runtime timeout -k 5 20 unshare $as_root --mount -- bash -c '
        runtime=$1 program=$2 out=$3 board=$1/quorvel-demo/simulated-board
        mount -t tmpfs -o size=8k,mode=0700 board-test "$runtime" || exit 99
        mkdir -m 0700 "$runtime/quorvel-demo" && eval "$4" || exit 98
        head -c 65536 /dev/zero >"$runtime/filler" 2>/dev/null
        [ "$(df --output=avail "$runtime" | tail -n 1)" -eq 0 ] || exit 97
        eval "$5"' full-folder "$runtime" "$program" "$work/out" "$prepare" "$test" </dev/null 2>"$work/err"
    status=$?
    out=$(paste -sd ';' "$work/out") err=$(paste -sd ';' "$work/err")
}

as_root=--map-root-user
[ "$(id -u)" -ne 0 ] || as_root=
if ! unshare $as_root --mount true 2>/dev/null; then
    echo "skipped: a full runtime folder (no user and mount namespace here: unshare $as_root --mount fails)"
    skipped=yes
else
    case="a full runtime folder, the board's file not yet made"
    before=$failures
    new_runtime full
    in_full_folder : 'timeout -k 5 10 "$program" open 5 read 5 >"$out"'
    agrees
    done_case

    case="a full runtime folder, the board's file of a board's size but with no room behind it"
    before=$failures
    new_runtime sparse
    in_full_folder 'truncate -s 21 "$board"' 'timeout -k 5 10 "$program" open 5 read 5 >"$out"'
    agrees
    done_case

    # The board's file made while there was room is shared still.
    case="a runtime folder that fills once the board's file is made"
    before=$failures
    new_runtime filled
    in_full_folder 'timeout -k 5 10 "$program" open 3' \
        '{ timeout -k 5 10 "$program" open 5 && timeout -k 5 10 "$program" read 3 read 5; } >"$out"'
    [ "$status:$out:$err" = "0:open;open:" ] || fail "status $status, read 3 and 5 printed \"$out\", stderr \"$err\""
    done_case
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ] || exit 1
[ -z "$skipped" ] || exit 77
