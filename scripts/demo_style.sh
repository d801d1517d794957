#!/usr/bin/env bash
# Sets the dialer style of a brand file: the style and the layout drawn for
# it change together, so the program never runs one style over the other's
# windows.
#   scripts/demo_style.sh BRAND_FILE full|minimal
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BRAND_FILE full|minimal" >&2; exit 1; }
brand=$1
case "$2" in
  full) layout=skin.xrc ;;
  minimal) layout=skin_minimal.xrc ;;
  *) echo "the style is full or minimal" >&2; exit 1 ;;
esac
sed -i -e "s|\(name=\"DIALER_TYPE\">\)[^<]*<|\1$2<|" \
  -e "s|\(name=\"GUI_RESOURCE_FILENAME\">\)[^<]*<|\1$layout<|" "$brand"
