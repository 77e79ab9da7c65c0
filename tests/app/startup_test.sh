#!/usr/bin/env bash
# Starts copies of the program from folders with and without a driver, with no
# display to show a window on, and checks which libDriver.so it binds, its
# messages and its exit status.
#
#   startup_test.sh PROGRAM TEST_DRIVERS_DIR INSTALLED_BOARD_DIR
#
# INSTALLED_BOARD_DIR is where, from its own folder, an installed program finds
# the simulated board when no other driver is found ("../lib/quorvel-demo").
set -u

program=$1 drivers=$2 installed_board=$3
# A program killed by a signal leaves no core file, wherever the system puts them.
ulimit -c 0
work=$(mktemp -d) || exit 1
# A runtime folder of the programs' own, or Qt makes one in /tmp and says so.
mkdir -m 0700 "$work/runtime"
pid=
xvfb=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
copy=quorvel-demo skips=0
. "$(dirname "$0")/copies.sh"

# Starts the placed program with the given library search path and Qt platform
# ("" for none, so that no display can be opened), from the given folder (this
# one when none is given), the descriptors $closed lists closed, and the
# recording driver's log in $work/calls. An X display is named only when
# $display is set.
# $through is a command the program is started through ("unshare ...").
display='' closed='' through=()
launch() {
    : >"$work/calls"
    (cd "${3:-.}" && close_listed && exec "${through[@]}" env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        ${1:+LD_LIBRARY_PATH=$1} ${2:+QT_QPA_PLATFORM=$2} ${display:+DISPLAY=$display} \
        XDG_RUNTIME_DIR="$work/runtime" QUORVEL_DRIVER_LOG="$work/calls" \
        "$dir/quorvel-demo") </dev/null >"$work/out" 2>"$work/err" &
    pid=$!
}

# Waits for the program to end; sets status, out, err.
finish() {
    local waited=0
    while kill -0 "$pid" 2>/dev/null && [ $waited -lt 100 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        wait "$pid"
        status=timeout
    else
        wait "$pid"
        status=$?
    fi
    pid=
    out=$(cat "$work/out") err=$(cat "$work/err")
}

# The recording driver was bound when its setup call arrives; the program is
# then running its window and is stopped.
expect_recording_driver_bound() {
    local waited=0
    until grep -qx "setup 888 10" "$work/calls" || [ $waited -ge 100 ]; do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
        waited=$((waited + 1))
    done
    grep -qx "setup 888 10" "$work/calls" || fail "no setup call; stderr: $(cat "$work/err")"
    kill -0 "$pid" 2>/dev/null || fail "the program did not stay running"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
}

expect_refused() {
    finish
    [ "$status" != timeout ] || fail "still running after 10 s"
    [ "$status" = 1 ] || fail "exit status $status, expected 1, a refusal"
    [ "$err" = "quorvel-demo: $1" ] || fail "stderr is not the message alone: $err"
    [ -z "$out" ] || fail "unexpected stdout: $out"
    [ ! -s "$work/calls" ] || fail "the driver was called: $(cat "$work/calls")"
}

# A case that cannot run here says why, and is counted as skipped, not passed.
skip() { echo "skipped: $case: $*"; skipped_case=$case; }

run_case() {
    case=$1
    local before=$failures
    "$case"
    if [ "${skipped_case:-}" = "$case" ]; then
        skips=$((skips + 1))
    elif [ "$failures" -eq "$before" ]; then
        passes=$((passes + 1))
        echo "ok: $case"
    fi
}

binds_the_driver_beside_it() {
    place beside "$drivers/recording"
    launch "" offscreen
    expect_recording_driver_bound
}

binds_from_the_system_search_when_none_is_beside_it() {
    place alone
    launch "$drivers/recording" offscreen
    expect_recording_driver_bound
}

# The one on the search would refuse to bind, so only the one beside can run.
the_driver_beside_it_wins_over_the_system_search() {
    place first "$drivers/recording"
    launch "$drivers/lacking-readin" offscreen
    expect_recording_driver_bound
}

refuses_to_start_without_a_driver() {
    place nothing
    launch "" ""
    expect_refused "cannot load libDriver.so: not in $dir, and the system's library search says: libDriver.so: cannot open shared object file: No such file or directory; nor is it in $last"
}

# A platform that shows nothing to anyone gets no message box to wait on.
refuses_to_start_on_a_platform_without_a_screen() {
    place offscreen
    launch "" offscreen
    expect_refused "cannot load libDriver.so: not in $dir, and the system's library search says: libDriver.so: cannot open shared object file: No such file or directory; nor is it in $last"
}

refuses_a_driver_lacking_an_entry() {
    place partial "$drivers/lacking-readin"
    launch "" ""
    finish
    [[ $err == "quorvel-demo: $dir/libDriver.so lacks the entry \"readin\""* ]] || fail "stderr: $err"
    [ "$status" = 1 ] || fail "exit status $status, expected 1, a refusal"
}

# A broken driver beside the program is final: no other one is taken instead.
a_faulty_driver_beside_it_is_not_passed_over() {
    place faulty "$drivers/lacking-setup"
    launch "$drivers/recording" ""
    finish
    [[ $err == "quorvel-demo: $dir/libDriver.so lacks the entry \"setup\""* ]] || fail "stderr: $err"
    [ "$status" = 1 ] || fail "exit status $status, expected 1, a refusal"
    [ ! -s "$work/calls" ] || fail "the driver on the search was bound: $(cat "$work/calls")"
}

# A link to nothing beside the program is its driver as much as a file would
# be: the good driver on the search path is not taken instead.
a_dangling_link_beside_it_is_not_passed_over() {
    place dangling
    ln -s "$work/removed/libDriver.so" "$dir/libDriver.so"
    launch "$drivers/recording" ""
    expect_refused "cannot load $dir/libDriver.so: it is a symbolic link to $work/removed/libDriver.so, which does not exist"
}

# Opening a named pipe waits for a writer: it must be refused before it is
# opened, or the program hangs with no window and no word.
refuses_a_named_pipe_beside_it_at_once() {
    place pipe
    mkfifo "$dir/libDriver.so"
    launch "$drivers/recording" ""
    expect_refused "cannot load $dir/libDriver.so: it is a named pipe (FIFO), not a library file"
}

# The program cannot outlive a crash in its driver, but says what crashed: a
# single line on standard error, then the death by the signal itself; a stack
# overflow too, on the thread that makes the driver's calls.
a_crash_in_the_driver_is_named_before_the_end() {
    local crash
    place crashing "$drivers/crashing"
    for crash in null overflow; do
        QUORVEL_DRIVER_CRASH_IN_SETUP=$crash launch "" offscreen
        finish
        [ "$status" = 139 ] || fail "$crash: exit status $status, expected 139 (killed by SIGSEGV)"
        [ "$err" = "quorvel-demo: the driver $dir/libDriver.so crashed in setup(888, 10): segmentation fault (SIGSEGV)" ] \
            || fail "$crash: stderr is not the line alone: $err"
        [ -z "$out" ] || fail "$crash: unexpected stdout: $out"
    done
}

# Started without standard output and error, the program keeps their numbers
# from the driver's line, which would otherwise take one and get whatever the
# program or Qt says there.
keeps_closed_standard_descriptors_from_the_driver() {
    place line "$drivers/line"
    : >"$work/device-line"
    closed="1 2" QUORVEL_DRIVER_LINE=$work/device-line launch "" offscreen
    local waited=0
    until grep -q "^line " "$work/calls" || [ $waited -ge 100 ]; do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
        waited=$((waited + 1))
    done
    local line
    line=$(sed -n 's/^line //p' "$work/calls")
    [ "${line:-0}" -gt 2 ] || fail "the driver's line is descriptor \"$line\"; calls: $(paste -sd ';' "$work/calls")"
    kill -0 "$pid" 2>/dev/null || fail "the program did not stay running"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    [ ! -s "$work/device-line" ] || fail "the line got: $(cat "$work/device-line")"
}

# Installed, the simulated board is taken when no other driver is found.
the_installed_board_is_the_last_resort() {
    place installed
    mkdir -p "$last" && cp "$drivers/recording/libDriver.so" "$last/"
    launch "" offscreen
    expect_recording_driver_bound
}

# A copy of the program where another user could put a board of theirs in its
# last-resort folder ("/tmp/lib/quorvel-demo" for one in /tmp/x) takes none.
a_last_resort_others_can_write_to_is_never_taken() {
    local case_name
    for case_name in folder file; do
        place "writable-$case_name"
        mkdir -p "$last" && cp "$drivers/recording/libDriver.so" "$last/"
        local unsafe=$last
        [ "$case_name" = file ] && unsafe=$last/libDriver.so
        chmod o+w "$unsafe"
        launch "" offscreen
        expect_refused "cannot load libDriver.so: not in $dir, and the system's library search says: libDriver.so: cannot open shared object file: No such file or directory; $last is not looked in, as another user can change $unsafe"
    done
}

the_system_search_wins_over_the_installed_board() {
    place installed-and-searched
    mkdir -p "$last" && cp "$drivers/lacking-readin/libDriver.so" "$last/"
    launch "$drivers/recording" offscreen
    expect_recording_driver_bound
}

# A file that the search finds is the driver meant, even if it cannot be loaded.
a_faulty_driver_on_the_search_is_not_passed_over() {
    place installed-and-faulty-search
    mkdir -p "$last" "$work/junk" && cp "$drivers/recording/libDriver.so" "$last/"
    head -c 128 /dev/zero >"$work/junk/libDriver.so"
    launch "$work/junk" ""
    expect_refused "cannot load libDriver.so: not in $dir, and the system's library search says: $work/junk/libDriver.so: invalid ELF header"
}

# Neither the loader nor the binding looks in the folder the program is
# started from.
the_current_folder_is_never_searched() {
    place started-elsewhere
    mkdir -p "$work/current" && cp "$drivers/recording/libDriver.so" "$work/current/"
    launch "" offscreen "$work/current"
    expect_refused "cannot load libDriver.so: not in $dir, and the system's library search says: libDriver.so: cannot open shared object file: No such file or directory; nor is it in $last"
}

# An empty entry of the search path ("/opt/x:" as a careless export leaves
# it), or a relative one, stands for a folder relative to the current one:
# what lies there is never bound, whatever folder the program is started
# from. Folders given in full are still looked in, in the search's order.
relative_search_entries_never_take_the_current_folders_driver() {
    place relative-search
    mkdir -p "$work/current/sub" "$work/none"
    cp "$drivers/recording/libDriver.so" "$work/current/"
    cp "$drivers/recording/libDriver.so" "$work/current/sub/"
    local search entry
    for search in ":" "$work/none:" ":$work/none" "$work/none::$work/none" "sub"; do
        entry=. && [ "$search" = sub ] && entry=sub
        launch "$search" offscreen "$work/current"
        expect_refused "cannot load libDriver.so: not in $dir, and the system's library search would take $work/current/$entry/libDriver.so through the folder \"$entry\" of its path, which is relative to the current folder (as an empty entry of LD_LIBRARY_PATH is); a driver is never taken from there: give the search's folders in full"
    done
    # The one in the current folder would refuse to bind.
    cp "$drivers/lacking-readin/libDriver.so" "$work/current/"
    for search in "$drivers/recording:" ":$drivers/recording"; do
        launch "$search" offscreen "$work/current"
        expect_recording_driver_bound
    done
}

# The folder holding a link is checked as much as the folders it leads to,
# and the file checked is the one loaded.
a_link_in_a_last_resort_others_can_write_to_is_never_taken() {
    place installed-link
    mkdir -p "$last" "$work/good" && cp "$drivers/recording/libDriver.so" "$work/good/"
    ln -s "$work/good/libDriver.so" "$last/libDriver.so"
    launch "" offscreen
    expect_recording_driver_bound
    place writable-link
    mkdir -p "$last" && ln -s "$work/good/libDriver.so" "$last/libDriver.so"
    chmod o+w "$last"
    launch "" offscreen
    expect_refused "cannot load libDriver.so: not in $dir, and the system's library search says: libDriver.so: cannot open shared object file: No such file or directory; $last is not looked in, as another user can change $last"
}

# A driver that ends the program in a call is named as a crash is.
a_driver_that_ends_the_program_is_named() {
    place exiting "$drivers/crashing"
    # Ended in the midst of a call, a program holds what it holds: no leak.
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
        QUORVEL_DRIVER_CRASH_IN_SETUP=exit launch "" offscreen
    finish
    [ "$status" = 3 ] || fail "exit status $status, expected the driver's 3"
    [ "$err" = "quorvel-demo: the driver $dir/libDriver.so ended the program in setup(888, 10), with status 3" ] \
        || fail "stderr is not the line alone: $err"
}

# Without /proc the program cannot tell its own folder, which is looked in
# first: it says so, and binds no driver from elsewhere in its place.
without_proc_its_own_folder_is_unknown_and_nothing_else_is_bound() {
    if ! unshare -rm true 2>/dev/null; then
        skip "this system gives no user namespaces"
        return
    fi
    if LC_ALL=C grep -q __asan_init "$program"; then
        skip "AddressSanitizer cannot run without /proc"
        return
    fi
    place no-proc "$drivers/recording"
    through=(unshare -rm sh -c 'mount -t tmpfs none /proc && exec "$@"' sh)
    launch "$drivers/recording" offscreen
    through=()
    expect_refused "cannot load libDriver.so: the program's own folder, where it is looked for first, is not known: /proc/self/exe: No such file or directory (is /proc mounted?)"
}

# With a driver bound but no display to show the window on, the program says
# which display it could not open, in one line, and makes no driver call.
expect_no_display() {
    expect_refused "$1"
    [ "$status" = 1 ] || fail "exit status $status, expected 1"
}

says_so_when_no_display_is_named() {
    place no-display "$drivers/recording"
    launch "" ""
    expect_no_display "cannot open a display: DISPLAY is not set"
}

says_so_when_the_named_x_platform_has_no_display() {
    place no-display-for-xcb "$drivers/recording"
    launch "" xcb
    expect_no_display "cannot open a display: DISPLAY is not set"
}

# A platform that cannot start, or that starts with no screen, is named with
# Qt's own reason, before any driver call.
says_why_the_platform_cannot_start() {
    place no-platform "$drivers/recording"
    launch "" nosuch
    expect_no_display "cannot open a display on Qt's platform \"nosuch\": Could not find the Qt platform plugin \"nosuch\" in \"\""
    launch "" linuxfb:fb=/dev/nonexistent
    expect_no_display "cannot open a display on Qt's platform \"linuxfb\": Failed to open framebuffer /dev/nonexistent (No such file or directory)"
}

# A library of the X platform's own that cannot be loaded is named as the
# loader names it, not taken for a missing display.
says_which_library_of_the_platform_is_missing() {
    place broken-xcb "$drivers/recording"
    mkdir -p "$work/broken-libraries" && : >"$work/broken-libraries/libxcb-icccm.so.4"
    display=:9371
    launch "$work/broken-libraries" xcb
    display=
    finish
    [ "$status" = 1 ] || fail "exit status $status, expected 1"
    case $err in
    "quorvel-demo: cannot open a display on Qt's platform \"xcb\": "*"libqxcb.so\" cannot load: "*"$work/broken-libraries/libxcb-icccm.so.4: file too short)") ;;
    *) fail "stderr is not the loader's reason alone: $err" ;;
    esac
    [ ! -s "$work/calls" ] || fail "the driver was called: $(cat "$work/calls")"
}

# A display number far above those of any server here.
says_which_display_could_not_be_opened() {
    place no-such-display "$drivers/recording"
    display=:9371
    launch "" ""
    display=
    expect_no_display "cannot open the X display \":9371\""
}

# A display of 8 bits a pixel, which Qt opens but cannot draw on: the program
# says so, before any driver call, rather than show a black window.
refuses_a_display_of_too_few_colours() {
    place eight-bits "$drivers/recording"
    # Mesa, the X server's rendering, keeps no shaders in the login's cache.
    MESA_SHADER_CACHE_DISABLE=true Xvfb -displayfd 3 -screen 0 640x480x8 -nolisten tcp \
        3>"$work/xvfb-display" 2>"$work/xvfb-said" &
    xvfb=$!
    local waited=0
    until [ -s "$work/xvfb-display" ] || [ $waited -ge 100 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    display=:$(cat "$work/xvfb-display")
    if [ "$display" = : ]; then
        fail "Xvfb gave no display; it said: $(cat "$work/xvfb-said")"
    else
        launch "" xcb
        expect_refused "cannot show a window on Qt's platform \"xcb\": the display's depth of 8 bits is not supported, only of 16 or more"
    fi
    display=
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    xvfb=
}

run_case binds_the_driver_beside_it
run_case binds_from_the_system_search_when_none_is_beside_it
run_case the_driver_beside_it_wins_over_the_system_search
run_case refuses_to_start_without_a_driver
run_case refuses_to_start_on_a_platform_without_a_screen
run_case refuses_a_driver_lacking_an_entry
run_case a_faulty_driver_beside_it_is_not_passed_over
run_case a_dangling_link_beside_it_is_not_passed_over
run_case refuses_a_named_pipe_beside_it_at_once
run_case a_crash_in_the_driver_is_named_before_the_end
run_case keeps_closed_standard_descriptors_from_the_driver
run_case the_installed_board_is_the_last_resort
run_case a_last_resort_others_can_write_to_is_never_taken
run_case the_system_search_wins_over_the_installed_board
run_case a_faulty_driver_on_the_search_is_not_passed_over
run_case the_current_folder_is_never_searched
run_case relative_search_entries_never_take_the_current_folders_driver
run_case a_link_in_a_last_resort_others_can_write_to_is_never_taken
run_case a_driver_that_ends_the_program_is_named
run_case without_proc_its_own_folder_is_unknown_and_nothing_else_is_bound
run_case says_so_when_no_display_is_named
run_case says_so_when_the_named_x_platform_has_no_display
run_case says_which_display_could_not_be_opened
run_case says_why_the_platform_cannot_start
run_case says_which_library_of_the_platform_is_missing
run_case refuses_a_display_of_too_few_colours

echo "$passes passed, $skips skipped, $failures failed"
[ "$failures" -eq 0 ]
