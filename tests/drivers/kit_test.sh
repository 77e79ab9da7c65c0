#!/usr/bin/env bash
# The driver kit as a driver writer uses it: the guide's example driver,
# copied out of the source tree, built against the installed kit alone, exports
# exactly the four entries, and the panel's binding binds and drives it. The
# same driver built as C++ exports the same four C names; one that adds a
# function asking to be exported still exports only the four.
#
#   kit_test.sh INSTALLED_PREFIX EXAMPLE_DIR LINKAGE_TEST BIND_PROBE
set -euo pipefail
prefix=$1 example=$2 linkage_test=$3 bind_probe=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() { # build SOURCE_DIR: configures and builds it, against the kit only
    cmake -S "$1" -B "$1/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >/dev/null
    cmake --build "$1/build" >/dev/null
    local found
    found=$(sed -n 's/^QuorvelDriver_DIR:PATH=//p' "$1/build/CMakeCache.txt")
    case $found in
        "$prefix"/*) ;;
        *) echo "FAIL: the kit was found in $found, not under $prefix"; exit 1 ;;
    esac
}

cp -R "$example" "$work/relay-board"
build "$work/relay-board"
driver=$work/relay-board/build/libDriver.so
"$linkage_test" --drivers "$driver"

expected="bound $driver
input 3 with output 3 opened: open
input 3 with output 3 closed: close"
got=$("$bind_probe" "$work/relay-board/build")
if [ "$got" != "$expected" ]; then
    printf 'FAIL: binding the example driver gave:\n%s\nexpected:\n%s\n' "$got" "$expected"
    exit 1
fi
echo "ok: the panel's binding binds and drives the example driver"

# The header declares the entries with C linkage for C++ too.
cp -R "$example" "$work/in-cpp"
mv "$work/in-cpp/board.c" "$work/in-cpp/board.cpp"
sed -i 's/LANGUAGES C)/LANGUAGES CXX)/; s/board\.c)/board.cpp)/' "$work/in-cpp/CMakeLists.txt"
build "$work/in-cpp"
"$linkage_test" --drivers "$work/in-cpp/build/libDriver.so"
got=$("$bind_probe" "$work/in-cpp/build")
[ "$got" = "${expected/$driver/$work/in-cpp/build/libDriver.so}" ] || { echo "FAIL: the C++ driver gave: $got"; exit 1; }
echo "ok: the same driver in C++ binds"

# A helper marked for export, as a library linked into a driver may mark its
# functions, is still not exported.
cp -R "$example" "$work/with-helper"
cat >>"$work/with-helper/board.c" <<'C'

__attribute__((visibility("default"))) int board_helper(void)
{
    return 1;
}
C
build "$work/with-helper"
"$linkage_test" --drivers "$work/with-helper/build/libDriver.so"
