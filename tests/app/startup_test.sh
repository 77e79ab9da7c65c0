#!/usr/bin/env bash
# Starts copies of the program from folders with and without a driver, and checks
# which libDriver.so it binds, its messages and its exit status.
#
#   startup_test.sh PROGRAM SIMULATED_BOARD_DIR TEST_DRIVERS_DIR
set -u

program=$1 board=$2 drivers=$3
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0 passes=0

fail() { echo "FAIL: $case: $*"; failures=$((failures + 1)); }

# Copies the program into a new folder, with the given driver library beside it.
place() {
    dir=$work/$1
    mkdir -p "$dir"
    cp "$program" "$dir/quorvel-demo"
    [ -z "${2:-}" ] || cp "$2/libDriver.so" "$dir/libDriver.so"
}

# Runs the placed program with the given library search path; sets status, out, err.
start() {
    env -u LD_LIBRARY_PATH ${1:+LD_LIBRARY_PATH=$1} \
        timeout 10 "$dir/quorvel-demo" </dev/null >"$work/out" 2>"$work/err"
    status=$?
    out=$(cat "$work/out") err=$(cat "$work/err")
}

expect_bound() {
    [ "$status" -eq 0 ] || fail "exit status $status, stderr: $err"
    [[ $out == *"driver bound from $1;"* ]] || fail "bound the wrong driver: $out"
    [ -z "$err" ] || fail "unexpected stderr: $err"
}

expect_refused() {
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "exit status $status, expected a refusal"
    [[ $err == "quorvel-demo: "*"$1"* ]] || fail "stderr lacks '$1': $err"
    [ -z "$out" ] || fail "unexpected stdout: $out"
}

run_case() {
    case=$1
    local before=$failures
    "$case"
    if [ "$failures" -eq "$before" ]; then passes=$((passes + 1)); echo "ok: $case"; fi
}

binds_the_driver_beside_it() {
    place beside "$board"
    start ""
    expect_bound "$dir/libDriver.so"
}

binds_from_the_system_search_when_none_is_beside_it() {
    place alone
    start "$board"
    expect_bound "$board/libDriver.so"
}

the_driver_beside_it_wins_over_the_system_search() {
    place first "$drivers/recording"
    start "$board"
    expect_bound "$dir/libDriver.so"
}

refuses_to_start_without_a_driver() {
    place nothing
    start ""
    expect_refused "cannot load libDriver.so: not in $dir, and the system's library search says: "
}

refuses_a_driver_lacking_an_entry() {
    place partial "$drivers/lacking-readin"
    start ""
    expect_refused "$dir/libDriver.so lacks the entry \"readin\""
}

# A broken driver beside the program is final: no other one is taken instead.
a_faulty_driver_beside_it_is_not_passed_over() {
    place faulty "$drivers/lacking-setup"
    start "$board"
    expect_refused "$dir/libDriver.so lacks the entry \"setup\""
}

run_case binds_the_driver_beside_it
run_case binds_from_the_system_search_when_none_is_beside_it
run_case the_driver_beside_it_wins_over_the_system_search
run_case refuses_to_start_without_a_driver
run_case refuses_a_driver_lacking_an_entry
run_case a_faulty_driver_beside_it_is_not_passed_over

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
