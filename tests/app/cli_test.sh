#!/usr/bin/env bash
# Runs copies of quorvel-io from folders with and without a driver beside
# them, and the program as built, beside the simulated board. Checks, for each
# command line, the driver's calls and their order, what is printed and the
# exit status.
#
#   cli_test.sh PROGRAM TEST_DRIVERS_DIR INSTALLED_BOARD_DIR VERSION MANUAL \
#       [MODBUS_DRIVER LIBMODBUS_SERVER]
#
# INSTALLED_BOARD_DIR is where, from its own folder, an installed program finds
# the simulated board when no other driver is found ("../lib/quorvel-demo").
# MANUAL is the manual page's source. With the Modbus driver and the tests'
# server on libmodbus, --config is checked against that server.
set -u

program=$(realpath "$1") drivers=$(realpath "$2") installed_board=$3 version=$4 manual=$5
modbus_driver=${6:-} libmodbus_server=${7:-}
unset QUORVEL_DRIVER_READIN QUORVEL_DRIVER_THROW_IN QUORVEL_DRIVER_THROW_KIND
# A program killed by a signal leaves no core file, wherever the system puts them.
ulimit -c 0
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
# A login's runtime folder of the tests' own, where the simulated board keeps
# its outputs.
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
copy=quorvel-io
hint="Try 'quorvel-io --help'."
. "$(dirname "$0")/copies.sh"

# Runs the placed program with the given arguments, for 10 s at most, from the
# folder $from (else $work), with the library search path $search (else none),
# its standard output to $output (else a file), the descriptors $closed lists
# closed, and the recording driver's log in $work/calls. Sets status, err, and
# out and calls with their lines joined by ";".
from='' search='' output='' closed=''
io() {
    case="quorvel-io$(printf " %q" "$@")"
    : >"$work/calls" && : >"$work/out"
    # Waited for quietly: the shell would report a crash on its own standard error.
    (cd "${from:-$work}" && close_listed && exec env -u LD_LIBRARY_PATH ${search:+LD_LIBRARY_PATH=$search} \
        QUORVEL_DRIVER_LOG="$work/calls" timeout -k 5 10 "$dir/quorvel-io" "$@") \
        </dev/null >"${output:-$work/out}" 2>"$work/err" &
    wait $! 2>/dev/null
    status=$?
    err=$(cat "$work/err")
    out=$(paste -sd ';' "$work/out") calls=$(paste -sd ';' "$work/calls")
    # Every line printed is a whole line.
    [ ! -s "$work/out" ] || [ -z "$(tail -c 1 "$work/out")" ] || fail "stdout does not end a line"
}

# check STATUS STDOUT CALLS STDERR: what the last run gave, exactly.
check() {
    [ "$status" = "$1" ] || fail "exit status $status, expected $1"
    [ "$out" = "$2" ] || fail "stdout: \"$out\", expected \"$2\""
    [ "$calls" = "$3" ] || fail "the driver's calls: \"$calls\", expected \"$3\""
    [ "$err" = "$4" ] || fail "stderr: \"$err\", expected \"$4\""
}

# Counts the case just checked.
before=0
done_case() {
    if [ "$failures" -eq "$before" ]; then passes=$((passes + 1)); echo "ok: $case"; fi
    before=$failures
}

# runs STDOUT CALLS ARGUMENT...: with the recording driver beside it, the
# command line runs to the end, prints STDOUT and makes the calls CALLS.
# (The calls expected are not kept in "calls", which io sets.)
runs() {
    local printed=$1 made=$2
    shift 2
    io "$@"
    check 0 "$printed" "$made" ""
    done_case
}

# ends STATUS STDOUT CALLS ARGUMENT...: as runs, but ending with STATUS.
ends() {
    local expected=$1 printed=$2 made=$3
    shift 3
    io "$@"
    check "$expected" "$printed" "$made" ""
    done_case
}

# refuses MESSAGE ARGUMENT...: a usage error, said in MESSAGE, with no driver call.
refuses() {
    local message=$1
    shift
    io "$@"
    check 2 "" "" "quorvel-io: $message"$'\n'"$hint"
    done_case
}

# throws ENTRY STDOUT CALLS MESSAGE ARGUMENT...: the throwing driver beside it
# fails in ENTRY; the commands after it are not run.
throws() {
    local entry=$1 printed=$2 made=$3 message=$4
    shift 4
    QUORVEL_DRIVER_THROW_IN=$entry io "$@"
    case="$case, throwing in $entry${QUORVEL_DRIVER_THROW_KIND:+ an $QUORVEL_DRIVER_THROW_KIND}"
    check 1 "$printed" "$made" "quorvel-io: $message"
    done_case
}

# Commands, in the order given, after one setup call; numbers unchanged.
place beside "$drivers/recording"
#    stdout     the driver's calls                                 arguments
runs ""         "setup 888 10;open 5"                              open 5
runs ""         "setup 888 10;close 21"                            close 21
runs ""         "setup 888 10;open 1;close 1;open 2;close 3"       open 1 close 1 open 2 close 3
QUORVEL_DRIVER_READIN=1 \
runs "open"     "setup 888 10;readin 5"                            read 5
QUORVEL_DRIVER_READIN=0 \
runs "close"    "setup 888 10;readin 16"                           read 16
QUORVEL_DRIVER_READIN=2 \
runs "close"    "setup 888 10;readin 1"                            read 1
QUORVEL_DRIVER_READIN=1 \
runs "open;open" "setup 888 10;open 3;readin 3;readin 4;close 3"   open 3 read 3 read 4 close 3
runs "close"    "setup 888 10;open 2147483647;close -2147483648;readin 0" \
                                                                   open 2147483647 close -2147483648 read 0
runs "close"    "setup 888 10;open 7;close 0;readin 7"             open +7 close -0 read 007
# Options anywhere, as getopt permutes them; after "--", commands alone. A
# command's number is the word after it, even one that looks like an option.
runs "$drivers/recording/libDriver.so (named by --driver);close" \
                "setup 888 10;open 5;readin 5"                     open 5 --driver "$drivers/recording/libDriver.so" read 5 --list
runs "$dir/libDriver.so (beside the program)" \
                "setup 888 10;open 5"                              open 5 --list
runs ""         "setup 888 10;close -5;open -1"                    -- close -5 open -1
runs ""         "setup 888 10;close -5"                            close -5 --
runs ""         "setup 888 10;open 5"                              --driver="$drivers/recording/libDriver.so" -- open 5
runs "quorvel-io $version" \
                ""                                                 -V
runs "quorvel-io $version" \
                ""                                                 open 5 --version
# A read that names its input, for a script to split: the number as the
# driver got it.
QUORVEL_DRIVER_READIN=1 \
runs "5 open"   "setup 888 10;readin 5"                            --names read 5
QUORVEL_DRIVER_READIN=0 \
runs "7 close;-3 close" "setup 888 10;readin 7;open 2;readin -3"   read 007 open 2 read -3 -n
# The last read's state as the exit status: 0 for open, 3 for close.
#            status  stdout    the driver's calls                         arguments
QUORVEL_DRIVER_READIN=1 \
        ends 0       "open"    "setup 888 10;readin 5"                    --status read 5
QUORVEL_DRIVER_READIN=0 \
        ends 3       "close"   "setup 888 10;readin 5"                    --status read 5
QUORVEL_DRIVER_READIN=2 \
        ends 3       "5 close" "setup 888 10;readin 5;open 6"             -sn read 5 open 6
QUORVEL_DRIVER_READIN=0 \
        ends 3       "close"   "setup 888 10;readin 5"                    read 5 -s
# Rounds for a test rig: one setup call, then the commands again and again.
runs ""         "setup 888 10;open 1;close 2;open 1;close 2;open 1;close 2" \
                                                                   --repeat 3 --interval 0 open 1 close 2
QUORVEL_DRIVER_READIN=1 \
runs "4 open;4 open" "setup 888 10;readin 4;readin 4"              -n read 4 --repeat=2 --interval=0
# The wait between two rounds, and none after the last: 1 s unless told.
# waits LEAST MOST CALLS ARGUMENT...: the command line runs to the end,
# printing nothing, makes the calls CALLS, and takes LEAST to MOST ms.
waits() {
    local least=$1 most=$2 made=$3 start took
    shift 3
    start=$(date +%s%N)
    io "$@"
    took=$((($(date +%s%N) - start) / 1000000))
    check 0 "" "$made" ""
    if [ "$took" -lt "$least" ] || [ "$took" -gt "$most" ]; then
        fail "took $took ms, expected $least to $most"
    fi
    done_case
}
#     least  most  the driver's calls                    arguments
waits 600    3000  "setup 888 10;open 1;open 1;open 1"   --repeat 3 --interval 300 open 1
waits 1000   3000  "setup 888 10;open 1;open 1"          --repeat 2 open 1
waits 0      3000  "setup 888 10;open 1"                 --interval 3600000 open 1

# Usage errors, with the recording driver beside it: nothing is called.
n="takes a decimal number from -2147483648 to 2147483647, not"
#       the message                      arguments
refuses "no command given"
refuses "no command given"               --driver "$drivers/recording/libDriver.so"
refuses "unknown command 'toggle'"       toggle 5
refuses "unknown command 'Open'"         Open 5
refuses "unknown command ''"             ""
refuses "unknown command '--list'"       open 5 -- --list
refuses "unknown command '--'"           -- open 5 --
refuses "unknown option '--bogus'"       open 5 --bogus
refuses "unknown option '-5'"            open 5 -5
refuses "unknown option '-x'"            -n -x read 1
refuses "read $n '--names'"              read 1 -n read --names
refuses "unknown option '--lst'"         --lst open 5
refuses "unknown option '-5'"            -5
refuses "open needs an output number"    open
refuses "close needs an output number"   open 5 close
refuses "read needs an input number"     read
refuses "--driver needs a file"          --driver
refuses "--driver needs a file"          --driver "" open 5
refuses "--driver needs a file"          --driver= open 5
refuses "open $n '5x'"                   open 5x
refuses "open $n '0x10'"                 open 0x10
refuses "open $n ' 5'"                   open " 5"
refuses "open $n '5 '"                   open "5 "
refuses "open $n ''"                     open ""
refuses "open $n 'read'"                 open read 5
refuses "close $n '+-5'"                 close +-5
refuses "close $n '--5'"                 close --5
refuses "close $n '+'"                   close +
refuses "close $n '-'"                   close -
refuses "read $n '1.5'"                  read 1.5
refuses "read $n '1e3'"                  read 1e3
refuses "read $n '٣'"                    read ٣
refuses "read $n '2147483648'"           read 2147483648
refuses "read $n '-2147483649'"          read -2147483649
refuses "read $n '5x'"                   open 5 read 5x
refuses "unknown option '--bogus'"       --version --bogus
refuses "unknown option '--bogus'"       --help --bogus
refuses "--driver is given twice"        --driver a.so --driver b.so open 5
refuses "--driver is given twice"        open 5 --driver a.so --driver=b.so
refuses "--list takes no value"          --list=yes
refuses "--names takes no value"         --names=1 read 1
refuses "--status needs a read command"  --status open 5 close 5
refuses "--status needs a read command"  -s --list
refuses "--config needs a file"          --config
refuses "--config needs a file"          --config= read 1
refuses "--config is given twice"        --config a.conf read 1 --config a.conf
r="--repeat takes a whole number from 1 to 1000000, not"
i="--interval takes a whole number of milliseconds from 0 to 3600000, not"
refuses "--repeat needs a count"         read 1 --repeat
refuses "--repeat needs a count"         --repeat= read 1
refuses "$r '0'"                         --repeat 0 read 1
refuses "$r '1000001'"                   --repeat 1000001 read 1
refuses "$r '-1'"                        --repeat -1 read 1
refuses "$r '2x'"                        --repeat=2x read 1
refuses "$r '0x10'"                      --repeat 0x10 read 1
refuses "$r '99999999999'"               --repeat 99999999999 read 1
refuses "--repeat is given twice"        --repeat 2 --repeat=2 read 1
refuses "--interval needs milliseconds"  --interval "" read 1
refuses "$i '3600001'"                   --interval 3600001 read 1
refuses "$i '-1'"                        --interval=-1 read 1
refuses "$i '1s'"                        --interval 1s read 1
refuses "--interval is given twice"      --interval 0 --interval 0 read 1
refuses "$r '0'"                         --help --repeat 0

# The command line is read before any driver is bound: the one beside it
# here cannot be.
place unbindable "$drivers/lacking-setup"
refuses "read $n 'x'"                    open 5 read x
io --help
[ "${out%%;*}" = "Usage: quorvel-io [OPTION]... COMMAND..." ] || fail "stdout: $out"
[[ $out == *";  read N "* ]] || fail "the commands are not listed: $out"
check 0 "$out" "" ""
# Every option, in the help and in the manual page, whose groff writes a
# dash as "\-".
options=$(grep -oE -- '(^|[ ,])--?[a-zA-Z][a-z-]*' "$work/out" | tr -d ' ,' | sort -u)
for option in --driver --config --show-driver --list -n --names -s --status --repeat --interval \
    -h --help -V --version; do
    grep -qxF -- "$option" <<<"$options" || fail "the help does not name $option"
done
for option in $options; do
    pattern=${option//-/'\\-'}
    grep -qE -- "(^|[^-])$pattern([^a-z-]|$)" "$manual" || fail "the manual page does not name $option"
done
done_case
help=$out
io -h
check 0 "$help" "" ""
done_case
io --version open x
check 0 "quorvel-io $version" "" ""
done_case
io open x -V
check 0 "quorvel-io $version" "" ""
done_case

# Which driver is bound and why, from each step of the search.
place listed "$drivers/recording"
io --list
check 0 "$dir/libDriver.so (beside the program)" "" ""
done_case
place listed-from-search
search=$drivers/recording QUORVEL_DRIVER_READIN=1 io --list read 5
check 0 "$drivers/recording/libDriver.so (the system's library search);open" "setup 888 10;readin 5" ""
done_case
place listed-installed
mkdir -p "$last" && cp "$drivers/recording/libDriver.so" "$last/"
io --list
check 0 "$last/libDriver.so (the installed simulated board)" "" ""
done_case

# --driver names the one file bound, whatever its name: not the one beside
# it, nor the one on the search, which here cannot be bound.
place named "$drivers/lacking-setup"
mkdir "$work/boards" && cp "$drivers/recording/libDriver.so" "$work/boards/relay-board.so"
search=$drivers/lacking-readin io --driver "$work/boards/relay-board.so" --list open 5
check 0 "$work/boards/relay-board.so (named by --driver)" "setup 888 10;open 5" ""
done_case
search=$drivers/lacking-readin io --driver="$work/boards/relay-board.so" close 6
check 0 "" "setup 888 10;close 6" ""
done_case
# A relative path is the current folder's file, not a name to search for.
place named-relative
mkdir "$work/current" && cp "$drivers/recording/libDriver.so" "$work/current/"
from=$work/current search=$drivers/lacking-readin io --driver libDriver.so --list open 5
check 0 "$work/current/libDriver.so (named by --driver)" "setup 888 10;open 5" ""
done_case

# A named file that cannot be bound is final, even with good drivers beside
# it and on the search.
place named-faulty "$drivers/recording"
search=$drivers/recording io --driver "$work/none/libDriver.so" open 5
check 1 "" "" "quorvel-io: cannot load $work/none/libDriver.so: No such file or directory"
done_case
search=$drivers/recording io --driver "$drivers/lacking-close/libDriver.so" open 5
[[ $err == "quorvel-io: $drivers/lacking-close/libDriver.so lacks the entry \"close\": "?* ]] \
    || fail "stderr: $err"
check 1 "" "" "$err"
done_case
# Opening a named pipe waits for a writer: it is refused before it is opened.
mkfifo "$work/pipe.so"
search=$drivers/recording io --driver "$work/pipe.so" open 5
check 1 "" "" "quorvel-io: cannot load $work/pipe.so: it is a named pipe (FIFO), not a library file"
done_case

# Standard input as the driver, fed by a pipe: what it is, in words.
case="quorvel-io --driver /dev/stdin open 5, fed by a pipe"
err=$(echo | "$dir/quorvel-io" --driver /dev/stdin open 5 2>&1 >/dev/null)
status=$?
[ "$status" = 1 ] || fail "exit status $status, expected 1"
[ "$err" = "quorvel-io: cannot load /dev/stdin: it is a symbolic link to /proc/self/fd/0, which is a named pipe (FIFO), not a library file" ] \
    || fail "stderr: $err"
done_case

place nothing
io open 5
check 1 "" "" "quorvel-io: cannot load libDriver.so: not in $dir, and the system's library search says: libDriver.so: cannot open shared object file: No such file or directory; nor is it in $last"
done_case

# A failure the driver reports, by an exception, stops the commands.
place throwing "$drivers/throwing"
#      entry    stdout   the driver's calls                   the message                                    arguments
throws setup    ""       "setup 888 10"                       "the test driver refuses setup(888, 10)"       open 1
throws open     ""       "setup 888 10;open 1"                "the test driver refuses open(1)"              open 1 read 2
throws close    "close"  "setup 888 10;readin 1;close 2"      "the test driver refuses close(2)"             read 1 close 2 open 3
throws readin   ""       "setup 888 10;open 1;readin 2"       "the test driver refuses readin(2)"            open 1 read 2 close 3
QUORVEL_DRIVER_THROW_KIND=int \
throws readin   ""       "setup 888 10;readin 2"              "the driver raised an exception of an unknown kind" \
                                                                                                             read 2 open 3
# Nor does a round run after it, and --status gives the failure's status.
throws open     ""       "setup 888 10;open 1"                "the test driver refuses open(1)"              --repeat 1000000 --interval 0 open 1
throws close    "close"  "setup 888 10;readin 1;close 2"      "the test driver refuses close(2)"             -s read 1 close 2

# So does a state that cannot be written.
place unwritable "$drivers/recording"
output=/dev/full io read 5 open 6
check 1 "" "setup 888 10;readin 5" "quorvel-io: cannot write to standard output"
done_case

output=/dev/full io --help
check 1 "" "" "quorvel-io: cannot write to standard output"
done_case
output=/dev/full io --version
check 1 "" "" "quorvel-io: cannot write to standard output"
done_case
# A reader that goes away before the first line (| head -c 1, ended early).
case="quorvel-io read 5 read 6 | a reader gone"
: >"$work/calls"
{ QUORVEL_DRIVER_LOG="$work/calls" QUORVEL_DRIVER_PAUSE_IN=readin QUORVEL_DRIVER_PAUSE_MS=300 \
    timeout -k 5 10 "$dir/quorvel-io" read 5 read 6 2>"$work/err"; echo $? >"$work/status"; } | exec 0<&-
status=$(cat "$work/status") err=$(cat "$work/err")
[ "$status" = 1 ] || fail "exit status $status, expected 1"
[ "$err" = "quorvel-io: cannot write to standard output" ] || fail "stderr: $err"
done_case
# A descriptor the program was started without is never taken by the driver's
# line, which would get what the program prints there: standard output is
# then one that cannot be written.
# held STATUS CALLS STDERR ARGUMENT...: with the line driver beside it and the
# descriptors $closed lists closed, the command line ends with STATUS, the
# driver makes the calls CALLS ("line N" for its line's descriptor), STDERR is
# said, and the line is a descriptor above 2 that gets nothing.
held() {
    local expected=$1 calls_expected=$2 message=$3
    shift 3
    : >"$work/device-line"
    QUORVEL_DRIVER_LINE=$work/device-line io "$@"
    # Named as a shell would start it: "quorvel-io read 1 >&- 2>&-".
    case="$case${output:+ >$output}"
    local descriptor
    for descriptor in $closed; do
        case $descriptor in
        0) case="$case <&-" ;;
        1) case="$case >&-" ;;
        2) case="$case 2>&-" ;;
        esac
    done
    local line
    line=$(sed -n 's/^line //p' "$work/calls")
    [ "${line:-0}" -gt 2 ] || fail "the driver's line is descriptor \"$line\""
    calls=${calls/";line $line;"/";line N;"}
    check "$expected" "" "$calls_expected" "$message"
    [ ! -s "$work/device-line" ] || fail "the line got: $(paste -sd ';' "$work/device-line")"
    done_case
}
place line "$drivers/line"
w="quorvel-io: cannot write to standard output"
#                    status  the driver's calls                        stderr  arguments
closed=1       held  1       "setup 888 10;line N;readin 1"            "$w"    read 1
closed=1       held  1       "setup 888 10;line N;readin 1"            "$w"    read 1 read 2 read 3
closed=1       held  0       "setup 888 10;line N;open 1;close 1"      ""      open 1 close 1
output=/dev/full closed=2 \
               held  1       "setup 888 10;line N;readin 1"            ""      read 1
closed="1 2"   held  1       "setup 888 10;line N;readin 1"            ""      read 1
closed="0 1 2" held  1       "setup 888 10;line N;open 5;readin 5"     ""      open 5 read 5

# A signal sent from outside while the driver works is no crash of the driver's.
case="quorvel-io read 5, killed by a SIGSEGV sent from outside"
: >"$work/calls"
(QUORVEL_DRIVER_LOG="$work/calls" QUORVEL_DRIVER_PAUSE_IN=readin QUORVEL_DRIVER_PAUSE_MS=5000 \
    exec "$dir/quorvel-io" read 5) >/dev/null 2>"$work/err" &
pid=$!
waited=0
until grep -q readin "$work/calls" 2>/dev/null || [ $waited -ge 100 ]; do sleep 0.1; waited=$((waited + 1)); done
kill -SEGV "$pid"
wait "$pid" 2>/dev/null
status=$? err=$(cat "$work/err")
[ "$status" = 139 ] || fail "exit status $status, expected 139 (SIGSEGV)"
[ -z "$err" ] || fail "stderr: $err"
done_case

# The program cannot outlive a crash in its driver, but says what crashed.
place crashing "$drivers/crashing"
io open 5
check 139 "" "" "quorvel-io: the driver $dir/libDriver.so crashed in open(5): segmentation fault (SIGSEGV)"
done_case

# As built, beside the simulated board, on which input n reads output n.
dir=$(dirname "$program")
io --list open 5 read 5 close 5 read 5
check 0 "$dir/libDriver.so (beside the program);open;close" "" ""
done_case

# The simulated board is one for the programs of a login: what one switches,
# the next reads; another login's board is another.
io open 5
check 0 "" "" ""
io read 5 read 6
check 0 "open;close" "" ""
done_case
mkdir -m 0700 "$work/other-login"
XDG_RUNTIME_DIR=$work/other-login io read 5
check 0 "close" "" ""
done_case
io close 5
io read 5
check 0 "close" "" ""
done_case
# Two programs switching at once lose nothing of each other's.
switches() { local n; for _ in $(seq 50); do for n in "$@"; do printf 'open %s close %s open %s ' "$n" "$n" "$n"; done; done; }
# shellcheck disable=SC2046
"$dir/quorvel-io" $(switches 1 2 3 4 5 6 7 8) & first=$!
# shellcheck disable=SC2046
"$dir/quorvel-io" $(switches 9 10 11 12 13 14 15 16) & second=$!
wait $first; wait $second
io read 1 read 8 read 9 read 16
case="two programs at once, then $case"
check 0 "open;open;open;open" "" ""
done_case
closes=()
for n in $(seq 16); do closes+=(close "$n"); done
io "${closes[@]}"
# The last read gives the status, whatever those before it gave.
io --status open 4 read 4 read 5
check 3 "open;close" "" ""
done_case
io --status read 5 read 4 close 4
check 0 "close;open" "" ""
done_case
# A runtime folder that others may use is not the user's own: no board is
# kept there, and each program has a board of its own.
mkdir -m 0755 "$work/shared-folder"
XDG_RUNTIME_DIR=$work/shared-folder io open 5
XDG_RUNTIME_DIR=$work/shared-folder io read 5
check 0 "close" "" ""
[ ! -e "$work/shared-folder/quorvel-demo" ] || fail "a board was kept in a folder others may use"
done_case

# --config names the Modbus driver's file, whatever the environment names,
# against a server on libmodbus on loopback: output n is coil n - 1, input n
# discrete input n - 1.
if [ -n "$modbus_driver" ]; then
    # It ends when its standard input does, at the latest with this shell.
    coproc server { exec timeout -k 5 60 "$libmodbus_server" tcp; }
    ready='' port=''
    read -r -t 10 ready port <&"${server[0]}"
    # ask COMMAND: the server's answer, in $answer.
    ask() { answer=''; echo "$1" >&"${server[1]}" && read -r -t 10 answer <&"${server[0]}"; }
    case="the tests' Modbus server"
    [ "$ready" = ready ] || fail "it said \"$ready\", not that it is ready"
    printf 'transport = tcp\nhost = 127.0.0.1\nport = %s\n' "$port" >"$work/board.conf"
    ask "input 1 1"
    QUORVEL_MODBUS_CONFIG=$work/none.conf io --driver "$modbus_driver" --config "$work/board.conf" \
        open 3 read 2 read 1
    check 0 "open;close" "" ""
    ask "coil 2"
    [ "$answer" = 1 ] || fail "coil 2 is \"$answer\", not 1"
    done_case
    from=$work io close 3 --driver "$modbus_driver" --config=board.conf
    check 0 "" "" ""
    ask "coil 2"
    [ "$answer" = 0 ] || fail "coil 2 is \"$answer\", not 0"
    done_case
    QUORVEL_MODBUS_CONFIG=$work/board.conf io --driver "$modbus_driver" --config "$work/none.conf" read 1
    check 1 "" "" "quorvel-io: $work/none.conf: cannot be read: No such file or directory"
    done_case
    input=${server[1]}
    exec {input}>&-
    # shellcheck disable=SC2154 # set by coproc
    wait "$server_PID"
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
