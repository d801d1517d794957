#!/bin/sh
# Runs a command on the current X display with openbox managing its
# windows, as on a desktop: the frame around each window, where a new
# window goes and how it may be sized are the window manager's, which a
# bare virtual display leaves out.
#   with-window-manager.sh PROGRAM [ARGS...]
set -u
ready=$(mktemp -d)
# openbox runs the start-up command once it manages the screen.
openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml --startup "touch $ready/up" \
    >"$ready/openbox.log" 2>&1 &
wm=$!
tries=0
while [ ! -e "$ready/up" ]; do
    if ! kill -0 "$wm" 2>/dev/null || [ "$tries" -ge 200 ]; then
        echo "openbox did not start:" >&2
        cat "$ready/openbox.log" >&2
        kill "$wm" 2>/dev/null
        rm -rf "$ready"
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.05
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
rm -rf "$ready"
exit "$status"
