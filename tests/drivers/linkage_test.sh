#!/usr/bin/env bash
# Each driver exports exactly setup, open, close and readin; no program has a
# driver among the libraries it needs, since one linked in would take over the C
# library's open and close.
#
#   linkage_test.sh --drivers LIBRARY... --programs PROGRAM...
set -u

failures=0 passes=0
mode=
for file in "$@"; do
    case $file in
        --drivers | --programs) mode=$file; continue ;;
    esac
    if [ "$mode" = --drivers ]; then
        exports=$(nm -D --defined-only "$file" | awk '{ print $NF }' | sort | tr '\n' ' ')
        if [ "$exports" = "close open readin setup " ]; then
            passes=$((passes + 1)); echo "ok: $file exports the four entries"
        else
            failures=$((failures + 1)); echo "FAIL: $file exports: $exports"
        fi
    else
        needed=$(readelf -d "$file" | grep NEEDED)
        if grep -q 'libDriver' <<<"$needed"; then
            failures=$((failures + 1)); echo "FAIL: $file is linked with a driver: $needed"
        else
            passes=$((passes + 1)); echo "ok: $file links no driver"
        fi
    fi
done

echo "$passes passed, $failures failed"
[ "$passes" -gt 0 ] && [ "$failures" -eq 0 ]
