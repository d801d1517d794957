#!/usr/bin/env bash
# Program benchmark (not a test): time from process start to the login
# window on screen, and the program's resident memory once it is up (its
# main window is built, hidden, behind the login window). Runs under a
# virtual display with a private home; builds first.
#   scripts/bench-program.sh [runs]      default 5 runs
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${1:-5}
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target Varnistrale >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run" && chmod 700 "$work/run"

cat >"$work/measure.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
program=$1
start=$(date +%s%N)
"$program" >/dev/null 2>&1 &
pid=$!
until xdotool search --onlyvisible --name '^Varnistrale - Log in$' >/dev/null 2>&1; do
  sleep 0.005
done
shown=$(date +%s%N)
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
  HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
    xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$work/measure.sh" "$top/build/bin/Varnistrale"
done | awk '{ printf "run %d: login window after %d ms, resident %.1f MB (own heap %.1f MB)\n", NR, $1, $2 / 1024, $3 / 1024;
              t += $1; m += $2; a += $3 }
            END { printf "mean: %d ms to the login window, %.1f MB resident, %.1f MB of it own heap\n", t / NR, m / NR / 1024, a / NR / 1024 }'
