#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the README's C
# example against it twice, with find_package and with pkg-config, then runs
# both, the installed zintor program and the installed Python module against
# the simulated camera.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d /tmp/zintor_install_test.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install test: $*" >&2; exit 1; }
lib=$(find "$prefix" -name 'libZintorSdk_7200KV_NXR.so.1.95.5.20' | head -1)
[ -n "$lib" ] || fail "versioned library not installed"
libdir=$(dirname "$lib")
[ -L "$libdir/libZintorSdk_7200KV_NXR.so.1" ] && [ -L "$libdir/libZintorSdk_7200KV_NXR.so" ] || fail "library links missing"
soname=$(objdump -p "$lib" | awk '/SONAME/ {print $2}')
[ "$soname" = "libZintorSdk_7200KV_NXR.so.1" ] || fail "SONAME is '$soname'"
for header in ZintorSdk.h ZintorHost.h; do
  [ -f "$prefix/include/zintor/$header" ] || fail "$header not installed"
done
[ -f "$libdir/pkgconfig/zintor-sdk.pc" ] || fail "zintor-sdk.pc not installed"
[ -f "$libdir/cmake/ZintorSdk/ZintorSdkConfig.cmake" ] || fail "CMake package not installed"

# The example is the first C block of the README.
awk '/^```c$/ {on=1; next} /^```$/ {if (on) exit} on' "$source/README.md" >"$work/first.c"
[ -s "$work/first.c" ] || fail "no C example in README.md"

export ZINTOR_REGISTRY=$work/registry.reg
export ZINTOR_SHARED_SECTION=zintor_install_test_$$
export ZINTOR_SIM_TIMING=fast
export ZINTOR_SIM_SLOTS=0
# Examples built without the sanitizer load an instrumented library only with its runtime first.
run_example() {
  if [ -n "${ZINTOR_SANITIZER_RUNTIME:-}" ]; then
    LD_PRELOAD=$ZINTOR_SANITIZER_RUNTIME ASAN_OPTIONS=detect_leaks=0 "$@"
  else
    "$@"
  fi
}
expect_camera() {
  local output
  output=$(run_example "$@") || fail "$1 failed: $output"
  grep -q "1 camera(s)" <<<"$output" || fail "$1 printed: $output"
}

mkdir "$work/with_cmake"
cat >"$work/with_cmake/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(first C)
find_package(ZintorSdk 1.95 REQUIRED)
add_executable(first ../first.c)
target_link_libraries(first PRIVATE ZintorSdk::ZintorSdk)
CMAKE
cmake -S "$work/with_cmake" -B "$work/with_cmake/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/with_cmake/build" >/dev/null
expect_camera "$work/with_cmake/build/first"

flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs zintor-sdk)
# shellcheck disable=SC2086
cc -std=c11 -Wall -Wextra -Werror -o "$work/first_pkgconfig" "$work/first.c" $flags
LD_LIBRARY_PATH=$libdir expect_camera "$work/first_pkgconfig"

"$prefix/bin/zintor" --help >/dev/null || fail "installed zintor does not start"
"$prefix/bin/zintor" list | grep -q "Zintor7200KV-NXR_01" || fail "installed zintor lists no camera"
# The installed module finds the installed library by itself.
modules=$(dirname "$(find "$prefix" -type d -name zintor -path '*dist-packages*' | head -1)")
[ -d "$modules/zintor" ] || fail "Python module not installed"
output=$(unset ZINTOR_LIBRARY; PYTHONPATH=$modules PYTHONDONTWRITEBYTECODE=1 run_example "${ZINTOR_PYTHON:-python3}" \
  -c 'import zintor; print(zintor.list_cameras()); print(zintor.camera.lib.library()._name)') || fail "Python: $output"
grep -q "Zintor7200KV-NXR_01" <<<"$output" && grep -q "^$libdir/" <<<"$output" || fail "Python printed: $output"
echo "install test: passed"
