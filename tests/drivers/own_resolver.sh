#!/bin/sh
# Runs a command in a network of its own (a loopback and nothing else) with an
# /etc/hosts of its own, in which board.test has two addresses, 127.0.0.2 and
# 127.0.0.3: a name the command resolves never leaves this machine.
#
#   own_resolver.sh COMMAND [ARG...]
set -eu
hosts=$(mktemp)
trap 'rm -f "$hosts"' EXIT
printf '127.0.0.2 board.test\n127.0.0.3 board.test\n' >"$hosts"
# As root the namespaces are the system's to give; otherwise a user namespace
# maps the user to root inside them.
as_root=
[ "$(id -u)" -eq 0 ] || as_root=--map-root-user
# The inner shell expands its own arguments.
# shellcheck disable=SC2016
unshare $as_root --net --mount -- sh -c 'ip link set lo up && mount --bind "$1" /etc/hosts && shift && exec "$@"' \
    own_resolver "$hosts" "$@"
