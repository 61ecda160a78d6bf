#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own.
# Usage: check_layers.sh [source root]
set -euo pipefail
root="${1:-$(dirname "$0")/../src}"

# Layers each layer may include, besides itself and the public headers.
declare -A allowed=(
  [platform]=""
  [image]="platform"
  [protocol]=""
  [imaging]="platform image"
  [display]="platform image"
  [output]="platform image"
  [device]="platform protocol"
  [simcam]="platform protocol"
  [settings]="platform"
  [camera]="platform image imaging display output protocol device settings"
  [dialogs]="platform image imaging display output protocol device settings camera"
  [api]="platform image imaging display output protocol device settings camera dialogs"
)

status=0
while IFS= read -r -d '' file; do
  rel="${file#"$root"/}"
  layer="${rel%%/*}"
  if [[ -z "${allowed[$layer]+x}" ]]; then
    echo "unknown layer: $rel"; status=1; continue
  fi
  while IFS= read -r inc; do
    target="${inc%%/*}"
    [[ "$inc" == */* ]] || continue
    [[ "$target" == "$layer" || "$target" == "zintor" ]] && continue
    if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
      echo "$rel includes $inc: $layer may not include $target"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$root" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
exit $status
