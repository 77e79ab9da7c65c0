#!/usr/bin/env bash
# The Debian package as a new user gets it: apt resolves what it depends on,
# the panel unpacked from it runs, finds its board, and has its menu entry
# and icon (installed_test.py), and quorvel-io beside it drives the same board;
# the kit's quorvel-driver.pc builds a driver; the Modbus driver's package,
# built beside it, installs and loads.
#
#   package_test.sh PACKAGE DRIVERS_DIR X_PROBE
set -euo pipefail
package=$(realpath "$1") drivers=$2 x_probe=$3

# Everything it depends on can be installed from the system's archive.
apt-get install --simulate --no-install-recommends "$package" >/dev/null
echo "ok: apt-get can install $(basename "$package")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
# The board quorvel-io switches is one of its own, kept in a runtime folder of
# its own: never that of the login that runs the tests.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
dpkg-deb -x "$package" "$root"
"$(dirname "$0")/runpath_test.sh" "$root"
"$(dirname "$0")/session.sh" /usr/bin/python3 "$(dirname "$0")/installed_test.py" "$root" /usr "$drivers" "$x_probe"

# From bin/, quorvel-io finds the board where the panel does, as its last resort.
board=$(find "$root" -path '*/quorvel-demo/libDriver.so')
expected="$(realpath "$board") (the installed simulated board)
open"
got=$(env -u LD_LIBRARY_PATH timeout 10 "$root/usr/bin/quorvel-io" --list open 5 read 5 </dev/null)
if [ "$got" != "$expected" ]; then
    printf 'FAIL: the packaged quorvel-io gave:\n%s\nexpected:\n%s\n' "$got" "$expected"
    exit 1
fi
gzip -t "$root/usr/share/man/man1/quorvel-io.1.gz"
# What software centres list, valid by AppStream's own validator (offline:
# the tests reach no network).
appstreamcli validate --no-net "$root/usr/share/metainfo/example.quorvel.demo.metainfo.xml" >/dev/null ||
    { appstreamcli validate --no-net "$root/usr/share/metainfo/example.quorvel.demo.metainfo.xml"; exit 1; }
echo "ok: the package's AppStream metainfo is valid"
echo "ok: the packaged quorvel-io drives the installed board, and has its manual page"

# The kit in the package: quorvel-driver.pc, of the package's version, where
# the system's pkg-config looks, builds the example driver by its Makefile
# from the unpacked package, and the packaged quorvel-io drives that driver.
pc=
IFS=: read -ra pc_path <<<"$(pkg-config --variable pc_path pkg-config)"
for dir in "${pc_path[@]}"; do
    [ -n "$pc" ] || [ ! -f "$root$dir/quorvel-driver.pc" ] || pc=$root$dir/quorvel-driver.pc
done
if [ -z "$pc" ]; then
    echo "FAIL: the package has no quorvel-driver.pc where pkg-config looks (${pc_path[*]})"
    exit 1
fi
export PKG_CONFIG_PATH=${pc%/*}
version=$(dpkg-deb -f "$package" Version)
if [ "$(pkg-config --modversion quorvel-driver)" != "$version" ]; then
    echo "FAIL: the package's quorvel-driver.pc is of version $(pkg-config --modversion quorvel-driver), not $version"
    exit 1
fi
cp -R "$(dirname "$0")/../../docs/example-driver" "$root/relay-board"
make -C "$root/relay-board" >/dev/null
"$(dirname "$0")/../drivers/linkage_test.sh" --drivers "$root/relay-board/libDriver.so" >/dev/null
got=$(timeout 10 "$root/usr/bin/quorvel-io" --driver "$root/relay-board/libDriver.so" open 3 read 3 close 3 read 3 </dev/null)
if [ "$got" != $'open\nclose' ]; then
    printf 'FAIL: the packaged quorvel-io, on the driver built by the packaged kit, gave:\n%s\n' "$got"
    exit 1
fi
unset PKG_CONFIG_PATH
echo "ok: the package's quorvel-driver.pc builds a driver that exports the four entries and is driven"

# The Modbus driver's package, beside the panel's: installable with it, and its
# driver, unpacked over the panel, loads with what it needs and reports a board
# that is not there.
# Its version and architecture are the panel's.
name=${package##*/}
modbus=${package%/*}/quorvel-demo-modbus_${name#quorvel-demo_}
if [ ! -f "$modbus" ]; then
    echo "FAIL: no $(basename "$modbus") beside $name"
    exit 1
fi
apt-get install --simulate --no-install-recommends "$package" "$modbus" >/dev/null
echo "ok: apt-get can install $(basename "$modbus") with the panel"
dpkg-deb -x "$modbus" "$root"
driver=$(find "$root" -path '*/quorvel-demo/modbus/libDriver.so')
[ -x "$root/usr/bin/quorvel-demo-modbus" ]
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'transport = tcp\nhost = 127.0.0.1\nport = %s\n' "$port" >"$root/modbus.conf"
said=$(QUORVEL_MODBUS_CONFIG=$root/modbus.conf timeout 10 "$root/usr/bin/quorvel-io" --driver "$driver" open 1 2>&1 </dev/null || true)
expected="quorvel-io: setup: the Modbus device at 127.0.0.1:$port, unit 1: cannot connect: the connection was refused"
case $said in
    "$expected"*) echo "ok: the packaged Modbus driver loads and names a board that is not there" ;;
    *) printf 'FAIL: the packaged Modbus driver said:\n%s\n' "$said"; exit 1 ;;
esac
