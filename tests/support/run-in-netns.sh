#!/bin/sh
# Runs a command in a new network namespace whose only interface is
# loopback, so nothing a test starts can reach another address.
#   run-in-netns.sh PROGRAM [ARGS...]
set -eu
if [ "${1:-}" = "--inside" ]; then
    shift
    ip link set lo up
    exec "$@"
fi
if [ "$(id -u)" -eq 0 ]; then
    exec unshare --net -- "$0" --inside "$@"
fi
exec unshare --net --map-root-user -- "$0" --inside "$@"
