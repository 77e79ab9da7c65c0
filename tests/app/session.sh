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
# The bus daemon, run as root where it may not raise its limit of files, and
# the accessibility registry say so each time; what else is said passes.
XDG_RUNTIME_DIR=$runtime dbus-run-session -- "$@" 2> >(grep -v -e 'Failed to set fd limit' \
    -e 'SpiRegistry daemon is running' >&2)
