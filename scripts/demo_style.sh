#!/usr/bin/env bash
# Sets the dialer style of a brand file: the style and the layout drawn for
# it change together, so the program never runs one style over the other's
# windows. A brand file without both values is left as it is and the step
# fails; a brand file that is a symbolic link has its target edited.
#   scripts/demo_style.sh BRAND_FILE full|minimal
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BRAND_FILE full|minimal" >&2; exit 1; }
brand=$1
case "$2" in
  full) layout=skin.xrc ;;
  minimal) layout=skin_minimal.xrc ;;
  *) echo "the style is full or minimal" >&2; exit 1 ;;
esac
[ -r "$brand" ] || { echo "cannot read the brand file $brand" >&2; exit 1; }
for key in DIALER_TYPE GUI_RESOURCE_FILENAME; do
  grep -q "name=\"$key\">[^<]*<" "$brand" ||
    { echo "the brand file $brand has no $key to set: nothing changed" >&2; exit 1; }
done
sed -i --follow-symlinks -e "s|\(name=\"DIALER_TYPE\">\)[^<]*<|\1$2<|" \
  -e "s|\(name=\"GUI_RESOURCE_FILENAME\">\)[^<]*<|\1$layout<|" "$brand"
