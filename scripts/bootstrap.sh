#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# "bootstrap.sh fuzz" installs what the fuzz targets need instead (make fuzz),
# "bootstrap.sh bench" the benchmarks' peer library (make bench).
set -euo pipefail
case "${1:-build}" in
  build) packages=(cmake g++ make libgtest-dev libbenchmark-dev libjpeg-dev libpng-dev zlib1g-dev libtiff-dev
         libx11-dev libxext-dev xvfb xauth x11-apps xdotool imagemagick fonts-ipafont-gothic libgtk-3-dev
         libcli11-dev pkgconf python3-numpy python3-pytest) ;;
  fuzz) packages=(clang libclang-rt-14-dev) ;;
  # The peer library the benchmarks compare against.
  bench) packages=(libopencv-imgproc-dev) ;;
  *) echo "bootstrap: unknown package set '$1' (build, fuzz or bench)" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "bootstrap: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
