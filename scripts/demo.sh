#!/usr/bin/env bash
# A tour of the zintor program against the simulated camera. Everything it
# writes, settings included, stays in <build>/demo.
set -euo pipefail
build="${1:-build}"
zintor="$build/tools/zintor"
out="$build/demo"
mkdir -p "$out"
rm -f "$out"/snapshot.* "$out"/recording.avi
export ZINTOR_REGISTRY="$out/registry.reg"
export ZINTOR_SHARED_SECTION="zintor-demo-$$"
export ZINTOR_SIM_SLOTS="${ZINTOR_SIM_SLOTS:-0,3}"
export ZINTOR_SIM_MOTION="${ZINTOR_SIM_MOTION:-1}"

step() { printf '\n== %s\n$ %s\n' "$1" "${*:2}"; "${@:2}"; }

"$build/tools/zintor_demo"
step "the cameras on the driver" "$zintor" list
step "what camera 0 is and how it is set" "$zintor" info
step "a shorter exposure and a little more brightness, stored" "$zintor" set exposure-ms=180 brightness=10
step "read back in a new process" "$zintor" get exposure-ms brightness
step "one frame saved as PNG" "$zintor" snapshot -o "$out/snapshot.png"
step "one frame saved as TIFF" "$zintor" snapshot -o "$out/snapshot.tiff"
step "two seconds of video" "$zintor" record -o "$out/recording.avi" --seconds 2

printf '\nWritten:\n'
for f in "$out"/snapshot.png "$out"/snapshot.tiff "$out"/recording.avi "$ZINTOR_REGISTRY"; do
  printf '  %s (%s bytes)\n' "$f" "$(stat -c %s "$f")"
done
