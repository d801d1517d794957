#!/usr/bin/env bash
# Program benchmark (not a test), in both dialer styles: time from process
# start to the login window on screen; the program's resident memory at the
# main window after a login to the local demo service; then the time each
# screen takes to open, from the key that asks for it to its window on
# screen (settings, call history, country codes, about), and what a call's
# record costs: a call to the demo's far end, hung up, and the time from the
# hang-up to its record whole in the records file, with the longest the
# window's thread was busy meanwhile. Then the call history again with
# 3,000 and with 20,000 calls in the account's records file (all within the
# days kept): its time to the screen, how much the program's resident
# memory grew with it open, a picture of it scrolled to the end, and the
# call's record again. Then the processor time the program spends on 30
# wheel steps over the history of 40 calls. Runs under a virtual display
# with a private home; builds first.
#   scripts/bench-program.sh [runs]      default 5 runs per style
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${1:-5}
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target Varnistrale demo_service >/dev/null

work=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
build/tests/support/demo/demo_service --ip 127.0.0.1 --port "$port" --callee 11002 --realm Varnistrale \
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

# call.py PID FILE WINDOW X Y: clicks at X, Y in WINDOW (the button that
# ends the call) and prints the ms from the click to FILE replaced (the
# program writes it whole under a new name and renames it), -1 when that
# does not come within 10 s, and the longest the program's main thread went
# without waiting (sampled about every 0.2 ms) from the click to half a
# second after the file.
cat >"$work/call.py" <<'PY'
import os, subprocess, sys, time
pid, path, window, x, y = sys.argv[1:6]
def inode():
    try:
        return os.stat(path).st_ino
    except FileNotFoundError:
        return None
def busy():
    with open("/proc/%s/task/%s/stat" % (pid, pid)) as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] != "S"
before = inode()
start = time.monotonic()
# Not waited for: xdotool sleeps a while after its click.
click = subprocess.Popen(["xdotool", "mousemove", "--window", window, x, y, "click", "1"])
written = None
busy_since = None
longest = 0.0
end = start + 10
while True:
    now = time.monotonic()
    if written is None and inode() != before:
        written = now
        end = now + 0.5
    if now >= end:
        break
    if busy():
        busy_since = now if busy_since is None else busy_since
        longest = max(longest, now - busy_since)
    else:
        busy_since = None
    time.sleep(0.0002)
click.wait()
print(round((written - start) * 1000) if written else -1, round(longest * 1000))
PY

cat >"$work/measure.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
program=$1
style=$2
mode=$3
work=$4
# Where each style's main window has the clock button, the globe beside the
# country code, the dial button and the button that ends a call.
case "$style" in
  full) history_at="267 569" countries_at="132 130" dial_at="128 568" end_at="128 568" ;;
  minimal) history_at="130 347" countries_at="232 101" dial_at="130 300" end_at="130 348" ;;
esac
records_file="$XDG_DATA_HOME/Varnistrale/1001/cdr_list.xml"
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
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
    # The list has the keyboard: End to its end; the picture shows what is
    # there then.
    xdotool windowfocus --sync "$window" key End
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
# scroll: the processor time (in 1/100 s) the program takes for 30 wheel
# steps down over the open call history, until it is idle again.
scroll() {
  local window= used=-1 before
  xdotool windowfocus --sync "$main" mousemove --window "$main" $history_at click 1
  for _ in $(seq 1 500); do
    window=$(visible '^Call history$')
    [ -n "$window" ] && break
    sleep 0.01
  done
  if [ -n "$window" ]; then
    xdotool mousemove --window "$window" 360 250
    sleep 1
    before=$(cpu)
    for _ in $(seq 1 30); do
      xdotool click 5
      sleep 0.05
    done
    sleep 1
    used=$(( $(cpu) - before ))
    xdotool windowfocus --sync "$window" key Escape || true
  fi
  echo "$used"
}

# call: dials the demo's far end, which answers at once, and after two
# seconds ends the call; what call.py measures of its record.
call() {
  local notice=
  xdotool windowfocus --sync "$main" type --delay 20 1002
  xdotool mousemove --window "$main" $dial_at click 1
  # The first call without a sound device says so.
  for _ in $(seq 1 50); do
    notice=$(visible '^Sound device$')
    [ -n "$notice" ] && break
    sleep 0.1
  done
  [ -n "$notice" ] && xdotool windowfocus --sync "$notice" key Return
  sleep 2
  python3 "$work/call.py" "$pid" "$records_file" "$main" $end_at
}

settings=-1 history=-1 countries=-1 about=-1 grown=0 scrolled=-1 recorded=-1 held=-1
if [ "$mode" = scroll ]; then
  scrolled=$(scroll)
else
  read -r settings _ < <(open '^Settings$' alt+a s)
  read -r history grown < <(picture=${END_PICTURE:-} open '^Call history$' "click $history_at")
  read -r countries _ < <(open '^Country codes$' "click $countries_at")
  read -r about _ < <(open '^About' alt+h a)
  read -r recorded held < <(call)
fi
kill -TERM "$pid"
wait "$pid" || true
echo "$(( (shown - start) / 1000000 )) $rss $anon $settings $history $countries $about $grown $scrolled $recorded $held"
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
for records in 40 3000 20000; do write_records "$records" >"$work/records-$records.xml"; done

# Each style without records, then with 3,000 and 20,000 calls kept (a
# picture of the history scrolled to its end lands in build/bench-program/),
# then the wheel over 40 calls.
pictures="$top/build/bench-program"
mkdir -p "$pictures"
for style in full minimal; do
  folder="$work/$style"
  for records in 0 3000 20000 40; do
    mode=screens
    [ "$records" -eq 40 ] && mode=scroll
    for run in $(seq 1 "$runs"); do
      rm -rf "$work/home"
      mkdir -p "$work/home/.config/Varnistrale"
      printf '[Network]\nSipProxy=127.0.0.1\nSipProxyPort=%s\nEnableBackupSipProxy=0\n[Settings]\nShowCallLength=1\nSaveCallHistory=1\n' \
        "$port" >"$work/home/.config/Varnistrale/Varnistrale.conf"
      export END_PICTURE=
      if [ "$records" -gt 0 ]; then
        [ "$mode" = screens ] && END_PICTURE="$pictures/history-$style-$records-end.png"
        mkdir -p "$work/home/data/Varnistrale/1001"
        cp "$work/records-$records.xml" "$work/home/data/Varnistrale/1001/cdr_list.xml"
      fi
      HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/data" \
        XDG_STATE_HOME="$work/home/state" XDG_RUNTIME_DIR="$work/run" VOICEKIT_AUDIO_DEVICE=null \
        xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
        "$work/measure.sh" "$folder/Varnistrale" "$style" "$mode" "$work" ||
        echo "$style run $run failed" >&2
    done | awk -v style="$style" -v records="$records" -v mode="$mode" '
      function median(list, n,    i, j, t, v) {
        split(list, v, " ")
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      }
      function most(list, n,    i, v, m) {
        split(list, v, " ")
        m = v[1]
        for (i = 2; i <= n; i++) if (v[i] > m) m = v[i]
        return m
      }
      mode == "scroll" {
        printf "%s, 30 wheel steps over %d calls, run %d: %.2f s of processor time\n", style, records, NR, $9 / 100
        w = w " " $9
        next
      }
      { c = c " " $10; b = b " " $11 }
      records > 0 {
        printf "%s with %d calls, run %d: call history on screen after %d ms, resident memory grew %.1f MB; a call ended, its record in the file after %d ms, the window busy %d ms at most\n",
               style, records, NR, $5, $8 / 1024, $10, $11
        h = h " " $5; g = g " " $8
        next
      }
      { printf "%s run %d: login window after %d ms; at the main window resident %.1f MB (own heap %.1f MB); screens open in ms: settings %d, call history %d, country codes %d, about %d; a call ended, its record in the file after %d ms, the window busy %d ms at most\n",
               style, NR, $1, $2 / 1024, $3 / 1024, $4, $5, $6, $7, $10, $11
        t += $1; m += $2; a += $3
        for (k = 4; k <= 7; k++) s[k] = s[k] " " $k
      }
      END {
        if (mode == "scroll") {
          printf "%s, 30 wheel steps over %d calls, median (largest) of %d runs: %.2f s (%.2f) of processor time\n",
                 style, records, NR, median(w, NR) / 100, most(w, NR) / 100
          exit
        }
        if (records > 0) {
          printf "%s with %d calls, median (largest) of %d openings: call history on screen after %d ms (%d), resident memory grew %.1f MB (%.1f)\n",
                 style, records, NR, median(h, NR), most(h, NR), median(g, NR) / 1024, most(g, NR) / 1024
        } else {
          printf "%s mean: %d ms to the login window, %.1f MB resident at the main window, %.1f MB of it own heap\n", style, t / NR, m / NR / 1024, a / NR / 1024
          printf "%s screens, median (slowest) of %d openings: settings %d ms (%d), call history %d ms (%d), country codes %d ms (%d), about %d ms (%d)\n",
                 style, NR, median(s[4], NR), most(s[4], NR), median(s[5], NR), most(s[5], NR), median(s[6], NR), most(s[6], NR), median(s[7], NR), most(s[7], NR)
        }
        printf "%s with %d calls, median (largest) of %d calls: its record in the file %d ms (%d) after the call ended, the window busy %d ms (%d) at most meanwhile\n",
               style, records, NR, median(c, NR), most(c, NR), median(b, NR), most(b, NR)
      }'
  done
done
