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
# avahi-daemon is for the discovery tests, which start their own in a
# namespace of their own: the package's system service would multicast on
# the machine's networks, so it is stopped and kept off.
if [[ " ${missing[*]} " == *" avahi-daemon "* ]] && [ -d /run/systemd/system ]; then
  $sudo systemctl disable --now avahi-daemon.service avahi-daemon.socket || true
fi
