# shellcheck shell=bash
# What the tests that start copies of a program share, sourced by them: the
# copies, each in bin/ of a tree of its own, and failures counted by case.
# Needs $work (the tests' folder), $program, $copy (the copy's file name) and
# $installed_board (where, from its own folder, an installed program finds the
# simulated board, "../lib/quorvel-demo").
: "${work:?}" "${program:?}" "${copy:?}" "${installed_board:?}"

# The counts, read by the tests that source this file.
# shellcheck disable=SC2034
case='' failures=0 passes=0

fail() { echo "FAIL: $case: $*"; failures=$((failures + 1)); }

# Copies the program into a new folder, bin/ in a tree of its own, with the
# given driver library beside it; $last is where it finds the installed board.
place() {
    dir=$work/$1/bin
    # shellcheck disable=SC2034 # read by the tests that source this file
    last=$(realpath -m "$dir/$installed_board")
    mkdir -p "$dir"
    cp "$program" "$dir/$copy"
    [ -z "${2:-}" ] || cp "$2/libDriver.so" "$dir/libDriver.so"
}

# Closes, in the shell it runs in, each of descriptors 0, 1 and 2 that $closed
# lists ("1 2"): the program is then started without them.
close_listed() {
    local descriptor
    for descriptor in ${closed:-}; do
        case $descriptor in
        0) exec 0<&- ;;
        1) exec 1>&- ;;
        2) exec 2>&- ;;
        esac
    done
}
