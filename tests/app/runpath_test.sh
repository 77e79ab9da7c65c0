#!/usr/bin/env bash
# Every ELF program and library under the given folders has a run path whose
# entries are all absolute folders, or none. The loader reads an empty entry
# as the current folder and a relative one from the current folder, so either
# would let a libDriver.so or a libQt6Core.so.6 lying wherever the panel is
# started from be loaded into it. $ORIGIN is refused too: nothing we build
# needs a library found beside it.
#
#   runpath_test.sh FOLDER...
set -euo pipefail

checked=0 failures=0
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    checked=$((checked + 1))
    paths=$(readelf -d "$file" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*: \[\(.*\)\]$/\2/p')
    [ -n "$paths" ] || continue
    while IFS= read -r path; do
        # Split on ":" keeping empty entries, a leading or trailing one too.
        remainder=$path
        while :; do
            entry=${remainder%%:*}
            if [[ $entry != /* ]]; then
                echo "FAIL: $file: run path [$path] has the entry \"$entry\""
                failures=$((failures + 1))
                break
            fi
            [[ $remainder == *:* ]] || break
            remainder=${remainder#*:}
        done
    done <<<"$paths"
done < <(find "$@" -name CMakeFiles -prune -o -name wine -prune -o -type f -print0)

echo "checked the run paths of $checked ELF files, $failures faulty"
[ "$checked" -gt 0 ] && [ "$failures" -eq 0 ]
