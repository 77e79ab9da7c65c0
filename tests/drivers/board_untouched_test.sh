#!/usr/bin/env bash
# The tests that load the simulated board, run again as a login runs them: in
# a runtime folder that holds that login's board, outputs 5 and 16 open.
# Afterwards the folder is as it was, the board's file not even written: no
# test switched the login's outputs or read them as its own, and none left
# anything there.
#
#   board_untouched_test.sh CTEST TESTS_FILE TESTS_REGEX TMP_DIR
#
# TESTS_FILE is the CTestTestfile.cmake that names those tests. They are run
# from a folder of this test's own, which includes it, so that their ctest
# keeps its records there, not beside those of the ctest that runs this one.
set -euo pipefail
ctest=$1 tests_file=$2 tests=$3
work=$(mktemp -d "$4/board-untouched.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/tests"
printf 'include("%s")\n' "$tests_file" >"$work/tests/CTestTestfile.cmake"
runtime=$work/runtime
mkdir -m 0700 "$runtime" "$runtime/quorvel-demo"
# A byte for each of the 21 outputs, 1 where it is open.
board=$runtime/quorvel-demo/simulated-board
for output in $(seq 21); do
    case $output in
    5 | 16) printf '\001' ;;
    *) printf '\000' ;;
    esac
done >"$board"
chmod 0600 "$board"
# Each file's path, size, mode and time of its last change, and the board's bytes.
folder() {
    (cd "$runtime" && find . -printf '%p %s %m %T@\n' | sort)
    od -An -tx1 "$board"
}
before=$(folder)

status=0
XDG_RUNTIME_DIR=$runtime "$ctest" --test-dir "$work/tests" --tests-regex "$tests" --no-tests=error \
    --parallel 4 --output-on-failure >"$work/ctest.log" 2>&1 || status=$?
after=$(folder)
if [ "$before" != "$after" ]; then
    printf "FAIL: the tests changed the login's runtime folder; before:\n%s\nafter:\n%s\n" "$before" "$after"
    status=1
fi
if [ "$status" -ne 0 ]; then
    cat "$work/ctest.log"
    echo "FAIL: the tests that load the simulated board, in a runtime folder of a login's (status $status)"
    exit 1
fi
ran=$(grep -c ' Passed ' "$work/ctest.log" || true)
echo "ok: $ran tests that load the simulated board left the login's board and runtime folder as they were"
