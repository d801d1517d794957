#!/usr/bin/env bash
# Runs the softphone against a local demo service on loopback: installs what
# is missing, builds, starts the demo service (Kamailio, the service stub with
# the demo account, a far end that answers and plays an announcement), starts
# Varnistrale pointed at it, and stops the demo service when the program ends.
#   scripts/run.sh                      demo proxy on 127.0.0.1:5070
#   DEMO_PORT=5080 scripts/run.sh       another port
#   DEMO_STYLE=minimal scripts/run.sh   the minimal dialer style (full: back)
#   DEMO_LANGUAGE=es scripts/run.sh     the program in Spanish (en: back)
# The program keeps its settings, data and logs for this demo under
# build/demo-home/, apart from the user's own, from one start to the next:
# the settings are written only when there are none (then only the proxy
# follows DEMO_PORT), and a style or language once chosen stays.
# One demo runs at a time: a run while one runs changes nothing, says so and
# brings the running program's window to the front.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Varnistrale is a desktop program and needs a display: run this from a desktop session," >&2
  echo "or under a virtual one (xvfb-run -a scripts/run.sh)." >&2
  exit 1
fi

port=${DEMO_PORT:-5070}
account=1001
pin=1234
home="$top/build/demo-home"
ready="$home/demo-ready"
demo_env=(XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state")

# One demo at a time: its program, brand file, settings and service port are
# shared. This run holds the lock on fd 9 until it ends; nothing it starts
# inherits it (9>&-), so a process that outlives the demo never holds it.
mkdir -p "$home"
exec 9>>"$home/run.lock"
if ! flock -n 9; then
  echo "A demo of Varnistrale is already running (its home is $home)." >&2
  echo "Nothing was changed. Close its window first to start another." >&2
  # Once its service is up, a second start of the program brings the running
  # window to the front and ends by itself.
  if [ -e "$ready" ] && [ -x build/bin/Varnistrale ]; then
    env "${demo_env[@]}" timeout 20 build/bin/Varnistrale >/dev/null 2>&1 9>&- || true
  fi
  exit 1
fi

scripts/install-deps.sh 9>&-
cmake -S . -B build -G Ninja >/dev/null 9>&-
cmake --build build -j "$(nproc)" --target Varnistrale demo_service 9>&-

# The brand file in build/bin/ is the build's copy, which the build keeps
# once changed; the style and its layout are two of its values.
if [ -n "${DEMO_STYLE:-}" ]; then
  case "$DEMO_STYLE" in
    full | minimal) ;;
    *) echo "DEMO_STYLE is full or minimal" >&2; exit 1 ;;
  esac
  scripts/demo_style.sh build/bin/Settings.xrc "$DEMO_STYLE"
fi

mkdir -p "$home/config/Varnistrale" "$home/data" "$home/state"
chmod 700 "$home" "$home/config" "$home/config/Varnistrale"
scripts/demo_settings.py "$home/config/Varnistrale/Varnistrale.conf" "$port" ${DEMO_LANGUAGE:+"$DEMO_LANGUAGE"}

rm -f "$ready"
# The program puts the selected country code (1 on a fresh start) before the
# number typed, so "dial 1002" reaches the far end as 11002.
build/tests/support/demo/demo_service --ip 127.0.0.1 --port "$port" --account "$account" \
  --pin "$pin" --callee 11002 --realm Varnistrale --server "Varnistrale Demo Service" \
  --ready-file "$ready" >"$home/demo-service.log" 2>&1 9>&- &
demo_pid=$!
trap 'rm -f "$ready"; kill -TERM "$demo_pid" 2>/dev/null || true; wait "$demo_pid" 2>/dev/null || true' EXIT

for _ in $(seq 1 300); do
  [ -e "$ready" ] && break
  kill -0 "$demo_pid" 2>/dev/null || { echo "demo service failed; see $home/demo-service.log"; exit 1; }
  sleep 0.1
done
[ -e "$ready" ] || { echo "demo service did not come up; see $home/demo-service.log"; exit 1; }
echo "Demo service on 127.0.0.1:$port. Log in with account $account and PIN $pin; dial 1002."

env "${demo_env[@]}" build/bin/Varnistrale "$@" 9>&-
