#!/usr/bin/env bash
# The Debian package as a new user gets it: apt resolves what it depends on,
# and the panel unpacked from it runs, finds its board, and has its menu entry
# and icon (installed_test.py).
#
#   package_test.sh PACKAGE DRIVERS_DIR X_PROBE
set -euo pipefail
package=$(realpath "$1") drivers=$2 x_probe=$3

# Everything it depends on can be installed from the system's archive.
apt-get install --simulate --no-install-recommends "$package" >/dev/null
echo "ok: apt-get can install $(basename "$package")"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$package" "$root"
"$(dirname "$0")/runpath_test.sh" "$root"
"$(dirname "$0")/session.sh" /usr/bin/python3 "$(dirname "$0")/installed_test.py" "$root" /usr "$drivers" "$x_probe"
