#!/usr/bin/env bash
# Program benchmark (not a test), in both dialer styles: time from process
# start to the login window on screen; the program's resident memory at the
# main window after a login to the local demo service; then the time each
# screen takes to open, from the key that asks for it to its window on
# screen (settings, call history, country codes, about). Then the call
# history again with 3,000 and with 20,000 calls in the account's records
# file (all within the days kept): its time to the screen, and how much the
# program's resident memory grew with it open, and a picture of it scrolled
# to the end. Runs under a virtual display with a private home; builds
# first.
#   scripts/bench-program.sh [runs]      default 5 runs per style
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

# A program folder per style: the built files, with a brand file of its
# own in that style (the program finds its folder from its own path, so the
# program itself is copied).
for style in full minimal; do
  mkdir -p "$work/$style"
  for entry in build/bin/*; do
    case "${entry##*/}" in
      Varnistrale) cp "$entry" "$work/$style/" ;;
      Settings.xrc)
        cp "$entry" "$work/$style/"
        scripts/demo_style.sh "$work/$style/Settings.xrc" "$style"
        ;;
      *) ln -s "$top/$entry" "$work/$style/" ;;
    esac
  done
done

cat >"$work/measure.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
program=$1
now() { date +%s%N; }
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true; }
start=$(now)
"$program" >/dev/null 2>&1 &
pid=$!
until login=$(xdotool search --onlyvisible --name '^Varnistrale - Log in$' 2>/dev/null); do
  sleep 0.005
done
shown=$(now)
xdotool windowfocus --sync "$login" type --delay 20 1001
xdotool key Tab
xdotool type --delay 20 1234
xdotool key Return
main=
for _ in $(seq 1 200); do
  main=$(visible '^Varnistrale - account 1001$')
  [ -n "$main" ] && break
  sleep 0.05
done
[ -n "$main" ] || { echo "login did not reach the main window" >&2; kill -TERM "$pid"; exit 1; }
sleep 1
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
anon=$(awk '/^RssAnon/ {print $2}' "/proc/$pid/status")

# open TITLE ACTION...: the time from the action's last step (keys to the
# main window, or "click X Y" inside it) to the screen's window on screen,
# in ms, and how many KB the resident memory grew from before the action to
# half a second after; the screen is then closed with Escape. -1 when it did
# not come.
open() {
  local title=$1 window= ms=-1 t0 before after
  shift
  xdotool windowfocus --sync "$main"
  while [ $# -gt 1 ]; do
    xdotool key "$1"
    sleep 0.3
    shift
  done
  before=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  t0=$(now)
  case "$1" in
    click*) xdotool mousemove --window "$main" ${1#click } click 1 ;;
    *) xdotool key "$1" ;;
  esac
  for _ in $(seq 1 2000); do
    window=$(visible "$title")
    if [ -n "$window" ]; then
      ms=$(( ($(now) - t0) / 1000000 ))
      break
    fi
    sleep 0.002
  done
  sleep 0.5
  after=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  if [ -n "$window" ] && [ -n "${picture:-}" ]; then
    # Tab takes the focus from the Close button to the list, End to its
    # end; the picture shows what is there then.
    xdotool windowfocus --sync "$window" key Tab sleep 0.2 key End
    sleep 0.5
    import -window "$window" "$picture"
  fi
  if [ -n "$window" ]; then
    xdotool windowfocus --sync "$window" key Escape || true
    for _ in $(seq 1 100); do
      [ -z "$(visible "$title")" ] && break
      sleep 0.05
    done
  fi
  sleep 0.3
  echo "$ms $((after - before))"
}
# The clock button and the globe beside the country code, where both
# styles' layouts put them in the main window.
read -r settings _ < <(open '^Settings$' alt+a s)
read -r history grown < <(picture=${END_PICTURE:-} open '^Call history$' "click 267 569")
read -r countries _ < <(open '^Country codes$' "click 132 130")
read -r about _ < <(open '^About' alt+h a)
kill -TERM "$pid"
wait "$pid" || true
echo "$(( (shown - start) / 1000000 )) $rss $anon $settings $history $countries $about $grown"
INNER
chmod +x "$work/measure.sh"

# The account's records file with COUNT calls, the newest an hour ago and
# the oldest 29 days ago, as the program writes it.
write_records() {
  python3 - "$1" <<'PY'
import datetime, sys
count = int(sys.argv[1])
now = datetime.datetime.now()
span = datetime.timedelta(days=29) - datetime.timedelta(hours=1)
places = ["Chile", "Zambia", "United Kingdom", "Germany"]
lines = ['<?xml version="1.0" encoding="utf-8"?>', "<list>", "  <CDR_list>"]
for k in range(1, count + 1):
    when = now - datetime.timedelta(hours=1) - span * (count - k) / max(count - 1, 1)
    fields = [("number", str(k)), ("time", when.strftime("%d %b %I:%M %p")),
              ("year", when.strftime("%Y")), ("location", places[k % 4]),
              ("tel_number", "4420%08d" % k), ("amount", "USD 0.%02d" % (k % 100)),
              ("duration", "%02d:%02d" % (k % 60, k % 59))]
    lines.append("    <CDR>")
    lines += ['      <%s value="%s"/>' % field for field in fields]
    lines.append("    </CDR>")
lines += ["  </CDR_list>", "</list>"]
print("\n".join(lines))
PY
}
for records in 3000 20000; do write_records "$records" >"$work/records-$records.xml"; done

# Each style without records, then with 3,000 and 20,000 calls kept; a
# picture of the history scrolled to its end lands in build/bench-program/.
pictures="$top/build/bench-program"
mkdir -p "$pictures"
for style in full minimal; do
  folder="$work/$style"
  for records in 0 3000 20000; do
    for run in $(seq 1 "$runs"); do
      rm -rf "$work/home"
      mkdir -p "$work/home/.config/Varnistrale"
      printf '[Network]\nSipProxy=127.0.0.1\nSipProxyPort=%s\nEnableBackupSipProxy=0\n' "$port" \
        >"$work/home/.config/Varnistrale/Varnistrale.conf"
      export END_PICTURE=
      if [ "$records" -gt 0 ]; then
        END_PICTURE="$pictures/history-$style-$records-end.png"
        mkdir -p "$work/home/data/Varnistrale/1001"
        cp "$work/records-$records.xml" "$work/home/data/Varnistrale/1001/cdr_list.xml"
      fi
      HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/data" \
        XDG_STATE_HOME="$work/home/state" XDG_RUNTIME_DIR="$work/run" \
        xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$work/measure.sh" "$folder/Varnistrale" ||
        echo "$style run $run failed" >&2
    done | awk -v style="$style" -v records="$records" '
      function median(list, n,    i, j, t, v) {
        split(list, v, " ")
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      }
      records > 0 {
        printf "%s with %d calls, run %d: call history on screen after %d ms, resident memory grew %.1f MB\n", style, records, NR, $5, $8 / 1024
        h = h " " $5; g = g " " $8; if ($5 > hh) hh = $5; if ($8 > gg) gg = $8
        next
      }
      { printf "%s run %d: login window after %d ms; at the main window resident %.1f MB (own heap %.1f MB); screens open in ms: settings %d, call history %d, country codes %d, about %d\n",
               style, NR, $1, $2 / 1024, $3 / 1024, $4, $5, $6, $7
        t += $1; m += $2; a += $3
        for (k = 4; k <= 7; k++) { s[k] = s[k] " " $k; if (!(k in hi) || $k > hi[k]) hi[k] = $k }
      }
      END {
        if (records > 0) {
          printf "%s with %d calls, median (largest) of %d openings: call history on screen after %d ms (%d), resident memory grew %.1f MB (%.1f)\n",
                 style, records, NR, median(h, NR), hh, median(g, NR) / 1024, gg / 1024
          exit
        }
        printf "%s mean: %d ms to the login window, %.1f MB resident at the main window, %.1f MB of it own heap\n", style, t / NR, m / NR / 1024, a / NR / 1024
        printf "%s screens, median (slowest) of %d openings: settings %d ms (%d), call history %d ms (%d), country codes %d ms (%d), about %d ms (%d)\n",
               style, NR, median(s[4], NR), hi[4], median(s[5], NR), hi[5], median(s[6], NR), hi[6], median(s[7], NR), hi[7]
      }'
  done
done
