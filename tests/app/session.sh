#!/usr/bin/env bash
# Runs a command in a D-Bus session of its own, with a runtime folder of its
# own. The accessibility bus puts its socket in the runtime folder (in ~/.cache
# when none is set), so two tests sharing one would each find the other's bus,
# and a program under test would show up on the wrong one.
#
#   session.sh COMMAND [ARG...]
set -euo pipefail
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
trap 'exit 143' TERM INT
# What the bus daemons and the accessibility registry say of themselves each
# time is left out: that the daemon, run as root, may not raise its limit of
# files; that a service was started on a call to it; that the registry runs.
# What else is said passes. A daemon's line may follow a test's name on the
# line the test's runner has begun.
daemons='dbus-daemon\[[0-9]+\]: (\[session [^]]*\] )?(Activating service name=|Successfully activated service )'
quiet() {
    sed -u -E -e '/Failed to set fd limit|SpiRegistry daemon is running/d' -e "/^$daemons/d" -e "s/$daemons.*//"
}
# Standard output and standard error each through the filter, each to where it went.
{ XDG_RUNTIME_DIR=$runtime dbus-run-session -- "$@" 2>&1 >&3 3>&- | quiet >&2; } 3>&1 | quiet
