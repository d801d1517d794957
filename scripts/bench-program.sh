#!/usr/bin/env bash
# Program benchmark (not a test): time from process start to the login
# window on screen, and the program's resident memory at the main window
# after a login to the local demo service. Runs under a virtual display with
# a private home; builds first.
#   scripts/bench-program.sh [runs]      default 5 runs
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${1:-5}
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target Varnistrale demo_service >/dev/null

work=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
build/tests/support/demo/demo_service --ip 127.0.0.1 --port "$port" --realm Varnistrale \
  --server "Varnistrale Demo Service" --ready-file "$work/ready" >"$work/demo.log" 2>&1 &
demo=$!
trap 'kill -TERM "$demo" 2>/dev/null || true; wait "$demo" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 1 300); do [ -e "$work/ready" ] && break; sleep 0.1; done
[ -e "$work/ready" ] || { echo "demo service did not come up"; cat "$work/demo.log"; exit 1; }
mkdir -p "$work/run" && chmod 700 "$work/run"

cat >"$work/measure.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
program=$1
start=$(date +%s%N)
"$program" >/dev/null 2>&1 &
pid=$!
until login=$(xdotool search --onlyvisible --name '^Varnistrale - Log in$' 2>/dev/null); do
  sleep 0.005
done
shown=$(date +%s%N)
xdotool windowfocus --sync "$login" type --delay 20 1001
xdotool key Tab
xdotool type --delay 20 1234
xdotool key Return
reached=0
for _ in $(seq 1 200); do
  if xdotool search --onlyvisible --name '^Varnistrale - account 1001$' >/dev/null 2>&1; then
    reached=1
    break
  fi
  sleep 0.05
done
[ "$reached" = 1 ] || echo "login did not reach the main window" >&2
sleep 1
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
anon=$(awk '/^RssAnon/ {print $2}' "/proc/$pid/status")
kill -TERM "$pid"
wait "$pid" || true
echo "$(( (shown - start) / 1000000 )) $rss $anon"
INNER
chmod +x "$work/measure.sh"

for run in $(seq 1 "$runs"); do
  rm -rf "$work/home"
  mkdir -p "$work/home/.config/Varnistrale"
  printf '[Network]\nSipProxy=127.0.0.1\nSipProxyPort=%s\nEnableBackupSipProxy=0\n' "$port" \
    >"$work/home/.config/Varnistrale/Varnistrale.conf"
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/data" \
    XDG_STATE_HOME="$work/home/state" XDG_RUNTIME_DIR="$work/run" \
    xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$work/measure.sh" "$top/build/bin/Varnistrale"
done | awk '{ printf "run %d: login window after %d ms; at the main window resident %.1f MB (own heap %.1f MB)\n", NR, $1, $2 / 1024, $3 / 1024;
              t += $1; m += $2; a += $3 }
            END { printf "mean: %d ms to the login window, %.1f MB resident at the main window, %.1f MB of it own heap\n", t / NR, m / NR / 1024, a / NR / 1024 }'
