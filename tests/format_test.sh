#!/usr/bin/env bash
# The sources keep their layout: the C and C++ files given that of
# .clang-format, and every shell script of the tree passes ShellCheck, with the
# settings of .shellcheckrc. A script is known by its first line, whatever its
# name: "#!" and a shell, or ShellCheck's "# shellcheck shell=..." in a file
# that scripts source. Not the sources': .git, build/ and any other build tree
# (a folder that holds a CMakeCache.txt).
#
#   format_test.sh CLANG_FORMAT SHELLCHECK SOURCE_DIR [FILE...]
set -uo pipefail
clang_format=$1 shellcheck=$2 root=$3
shift 3
cd "$root" || exit 1

status=0
if [ $# -gt 0 ]; then
    "$clang_format" --dry-run -Werror "$@" || status=1
fi

scripts=()
while IFS= read -r -d '' file; do
    first=
    IFS= read -r -n 200 first <"$file"
    if [[ $first =~ ^#!.*[/[:space:]](ba|da|k)?sh([[:space:]]|$) || $first == '# shellcheck shell='* ]]; then
        scripts+=("$file")
    fi
done < <(find . \( -name .git -o -path ./build -o -type d -exec test -e '{}/CMakeCache.txt' ';' \) -prune \
    -o -type f -print0)
if [ ${#scripts[@]} -eq 0 ]; then
    echo "format: no shell script found in $root"
    exit 1
fi
if "$shellcheck" "${scripts[@]}"; then
    echo "format: ShellCheck passes ${#scripts[@]} scripts"
else
    echo "format: ShellCheck finds the faults above in the scripts"
    status=1
fi
exit "$status"
