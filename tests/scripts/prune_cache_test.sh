#!/usr/bin/env bash
# The cache's pruning (scripts/prune-cache), as scripts/qt-windows prunes its
# 64-bit builds, in caches whose paths hold blanks, a newline or a leading
# dash, with builds whose names do too: of three builds, the one used longest
# ago goes, and it alone; the cache's other folders and files, a link into
# another folder, and whatever lies where the words of the cache's path would
# lead, stay as they were.
#
#   prune_cache_test.sh PRUNE_CACHE TMP_DIR
set -uo pipefail
work=$(mktemp -d "$(realpath "$2")/prune-cache.XXXXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
# shellcheck source=../../scripts/prune-cache
. "$1"

failures=0 passes=0 case=
fail() { echo "FAIL: $case: $*"; failures=$((failures + 1)); }

# Everything under the test's folder but the folder SKIP: the folders by name
# (a removal changes its folder's time), the rest by type, time, size, name
# and what a link points to.
snapshot() {
    find "$work" -path "$1" -prune -o -type d -printf 'd %p\0' -o -printf '%y %T@ %s %p -> %l\0' |
        LC_ALL=C sort -z | tr '\0' '\n'
}

# check CASE CACHE: prunes CACHE, named as given from $work/cwd, to the two
# builds used last.
check() {
    case=$1
    local cache=$2 shown=$2 before after said counted=$failures
    [[ $cache == /* ]] || shown=$work/cwd/$cache
    local newest=$cache/qt-6.4.2-mingw-new middle="$cache/qt-6.4.2-mingw-mid dle"
    local oldest=$cache/qt-6.4.2-mingw-old$'\n'est
    local other=$cache/qt-6.4.2-mingw32-older work_folder=$cache/qt-windows64-work
    local plain=$cache/qt-6.4.2-mingw-file link=$cache/qt-6.4.2-mingw-link
    mkdir -p -- "$newest/bin" "$middle/bin" "$oldest/bin" "$other/bin" "$work_folder" "$work/outside/bin"
    touch -- "$newest/bin/qmake" "$middle/bin/qmake" "$oldest/bin/qmake" "$other/bin/qmake" \
        "$cache/.lock-mingw" "$plain" "$work/outside/bin/qmake"
    ln -s -- "$work/outside" "$link"
    # Their use is their age; all that is not a 64-bit build is older still.
    touch -d '1 hour ago' -- "$newest"
    touch -d '2 days ago' -- "$middle"
    touch -d '3 days ago' -- "$oldest"
    touch -d '9 days ago' -- "$other" "$work_folder" "$plain" "$work/outside"
    touch -h -d '9 days ago' -- "$link"

    before=$(snapshot "$shown/qt-6.4.2-mingw-old"$'\n'est)
    said=$(prune_cache "$cache" 'qt-*-mingw-*' 2 qt-windows 2>&1) || fail "status $?"
    after=$(snapshot '')
    [ ! -e "$oldest" ] || fail "the build used longest ago is still there"
    [ "$said" = "qt-windows: removing the build used longest ago, $shown/qt-6.4.2-mingw-old"$'\n'est ] ||
        fail "it said: $said"
    [ "$after" = "$before" ] || fail "more changed than that build:
$(diff <(echo "$before") <(echo "$after"))"
    [ "$failures" -gt "$counted" ] || { passes=$((passes + 1)); echo "ok: $case"; }
    rm -rf "${work:?}"/*
}

# Where the words of the path with a blank and a newline would lead, from the
# folder the script is run in and from the root.
decoys() {
    mkdir -p "$work/cwd/ace/new" "$work/cwd/est" "$work/sp"
    touch "$work/cwd/ace/new/kept" "$work/cwd/est/kept" "$work/sp/kept"
}

decoys
cd "$work/cwd" || exit 1
check "a cache in a folder with a blank and a newline" "$work/sp ace/new"$'\n'"line/cache"
decoys
cd "$work/cwd" || exit 1
check "a cache named from the current folder, with a leading dash" "-sp ace/cache"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
