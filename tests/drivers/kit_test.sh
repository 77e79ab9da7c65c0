#!/usr/bin/env bash
# The driver kit as a driver writer uses it: the guide's example driver,
# copied out of the source tree, built against the installed kit alone, exports
# exactly the four entries, and the panel's binding binds and drives it. The
# same driver built as C++ exports the same four C names; one that adds a
# function asking to be exported still exports only the four. Built by its
# Makefile and by Meson, through pkg-config and the kit's quorvel-driver.pc
# alone, it does the same, and a name it uses that nothing defines fails its
# build.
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

drives() { # drives DRIVER WHAT: the panel's binding binds DRIVER from its folder and drives it
    local got expected="bound $1
input 3 with output 3 opened: open
input 3 with output 3 closed: close"
    got=$("$bind_probe" "$(dirname "$1")")
    if [ "$got" != "$expected" ]; then
        printf 'FAIL: binding %s gave:\n%s\nexpected:\n%s\n' "$2" "$got" "$expected"
        exit 1
    fi
    echo "ok: the panel's binding binds and drives $2"
}

# add_to_board SOURCE_DIR: appends standard input to its board.c
add_to_board() { cat >>"$1/board.c"; }

cp -R "$example" "$work/relay-board"
build "$work/relay-board"
"$linkage_test" --drivers "$work/relay-board/build/libDriver.so"
drives "$work/relay-board/build/libDriver.so" "the example driver"

# The header declares the entries with C linkage for C++ too.
cp -R "$example" "$work/in-cpp"
mv "$work/in-cpp/board.c" "$work/in-cpp/board.cpp"
sed -i 's/LANGUAGES C)/LANGUAGES CXX)/; s/board\.c)/board.cpp)/' "$work/in-cpp/CMakeLists.txt"
build "$work/in-cpp"
"$linkage_test" --drivers "$work/in-cpp/build/libDriver.so"
drives "$work/in-cpp/build/libDriver.so" "the same driver in C++"

# A helper marked for export, as a library linked into a driver may mark its
# functions, is still not exported.
helper='
__attribute__((visibility("default"))) int board_helper(void)
{
    return 1;
}'
cp -R "$example" "$work/with-helper"
add_to_board "$work/with-helper" <<<"$helper"
build "$work/with-helper"
"$linkage_test" --drivers "$work/with-helper/build/libDriver.so"

# Without CMake: the example's Makefile and meson.build, with pkg-config told
# only the installed kit's folder.
pc=$(find "$prefix" -path '*/pkgconfig/quorvel-driver.pc')
if [ -z "$pc" ]; then
    echo "FAIL: the kit installs no pkgconfig/quorvel-driver.pc under $prefix"
    exit 1
fi
PKG_CONFIG_PATH=$(dirname "$pc")
export PKG_CONFIG_PATH
command -v meson >/dev/null || { echo "FAIL: no meson (scripts/deps test installs it)"; exit 1; }

# build_by make|meson SOURCE_DIR: builds it as its writer would, its output in
# SOURCE_DIR.log; prints the driver's path
build_by() {
    if [ "$1" = make ]; then
        make -C "$2" >"$2.log" 2>&1 && echo "$2/libDriver.so"
    else
        { meson setup "$2/build" "$2" && meson compile -C "$2/build"; } >"$2.log" 2>&1 &&
            echo "$2/build/libDriver.so"
    fi
}
missing='
int board_missing(void);

int board_helper(void)
{
    return board_missing();
}'
for tool in make meson; do
    cp -R "$example" "$work/$tool"
    driver=$(build_by "$tool" "$work/$tool") || { cat "$work/$tool.log"; exit 1; }
    "$linkage_test" --drivers "$driver"
    drives "$driver" "the example driver built by $tool through pkg-config"

    cp -R "$example" "$work/$tool-with-helper"
    add_to_board "$work/$tool-with-helper" <<<"$helper"
    driver=$(build_by "$tool" "$work/$tool-with-helper") || { cat "$work/$tool-with-helper.log"; exit 1; }
    "$linkage_test" --drivers "$driver"

    # The kit links with --no-undefined: the name fails the build, not the
    # panel's start.
    cp -R "$example" "$work/$tool-undefined"
    add_to_board "$work/$tool-undefined" <<<"$missing"
    if build_by "$tool" "$work/$tool-undefined" >/dev/null; then
        echo "FAIL: built by $tool, a driver that calls a function nothing defines links"
        exit 1
    fi
    if ! grep -q "undefined reference to .board_missing" "$work/$tool-undefined.log"; then
        echo "FAIL: built by $tool, the driver that calls a function nothing defines failed otherwise:"
        cat "$work/$tool-undefined.log"
        exit 1
    fi
    echo "ok: built by $tool, a driver that calls a function nothing defines does not link"
done
