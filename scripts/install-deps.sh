#!/usr/bin/env bash
# Installs every Debian package the project needs; safe to run again.
# Package lists live in scripts/deps/*.txt, one name a line, grouped by concern.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(cat "$here"/deps/*.txt | sed 's/#.*//' | awk 'NF' | sort -u)

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# An empty or stale list cannot find packages; refresh it once.
if [ -z "$(find /var/lib/apt/lists -maxdepth 1 -name '*Packages*' -mmin -1440 2>/dev/null | head -1)" ]; then
  $sudo apt-get update -q
fi
echo "Installing: ${missing[*]}"
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
# Packages whose system services the project must not leave running: the
# tests and the demo start their own Kamailio on loopback (the package's
# stock one is a registrar and proxy on every interface with no
# authentication), and the discovery tests their own avahi-daemon in a
# namespace (the package's would multicast on the machine's networks). The
# package's install enables its service whether or not systemd runs at that
# moment, so the enablement is taken back either way; with systemd running
# the service is stopped too. A package the user had before is left as the
# user set it.
keep_service_off() {  # PACKAGE UNIT...
  local package=$1; shift
  [[ " ${missing[*]} " == *" $package "* ]] || return 0
  command -v systemctl >/dev/null || return 0
  if [ -d /run/systemd/system ]; then
    $sudo systemctl disable --now "$@" || true
  else
    $sudo systemctl disable "$@" || true
  fi
}
keep_service_off kamailio kamailio.service
keep_service_off avahi-daemon avahi-daemon.service avahi-daemon.socket
