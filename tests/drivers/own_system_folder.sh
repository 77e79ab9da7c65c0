#!/bin/sh
# Runs a command where the system's folder of the Modbus driver's
# configuration, /etc/quorvel-demo, is an empty one of its own, whatever the
# machine holds there: a test of what the driver says when there is no
# configuration then sees none.
#
#   own_system_folder.sh COMMAND [ARG...]
set -eu
empty=$(mktemp -d)
trap 'rmdir "$empty"' EXIT
# As root the namespace is the system's to give; otherwise a user namespace
# maps the user to root inside it.
as_root=
[ "$(id -u)" -eq 0 ] || as_root=--map-root-user
# Where the folder is missing, the command sees it missing, as it is; where it
# is there, an empty folder is mounted over it, for this command alone.
# The inner shell expands its own arguments.
# shellcheck disable=SC2016
unshare $as_root --mount -- sh -c '[ ! -d /etc/quorvel-demo ] || mount --bind "$1" /etc/quorvel-demo; shift; exec "$@"' \
    own_system_folder "$empty" "$@"
