#!/usr/bin/env bash
# Writes every reference image anew, after a deliberate change of what the tests draw: builds
# x86_64, i386 and armhf, and runs their tests with GLESRENDER_UPDATE_REFERENCES=1 so that each
# test writes the reference of the driver it draws with instead of comparing:
#
#   x86_64 on llvmpipe        tests/golden/ (shared by every driver and ABI; and the replay frame's)
#   x86_64 on softpipe        tests/golden/softpipe/, only for images that differ from the shared
#   i386 on llvmpipe          tests/golden/llvmpipe-i386/, only for images that differ from x86_64's
#   armhf on softpipe (qemu)  tests/golden/softpipe-armhf/, only where it differs from x86_64's
#
# The Java tests (the showcase) run on the amd64 VM with either driver, the i386 VM and the armhf
# VM. Every image kept per driver or ABI needs its reason in tests/golden/README.md (the armhf
# VM's showcase has none: it equals x86_64's on softpipe). Review the new images with
# `git status tests` and an image diff before committing them. Builds go to build/references/.
#
#   scripts/update-references.sh [--no-armhf]
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$ROOT/build/references
ARMHF=1
case "${1:-}" in
  "") ;;
  --no-armhf) ARMHF=0 ;;
  -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "update-references: unknown option $1 (try --help)" >&2; exit 2 ;;
esac

bash "$ROOT/scripts/install-deps.sh" || { echo "update-references: installing failed" >&2; exit 1; }
mkdir -p "$OUT"

. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
start_xvfb update-references "$OUT"

failed=0
build() {
  local abi=$1; shift
  echo "=== $abi: configure and build"
  cmake -S "$ROOT" -B "$OUT/$abi" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$OUT/$abi.configure.log" 2>&1 \
    && cmake --build "$OUT/$abi" -j "$(nproc)" >"$OUT/$abi.build.log" 2>&1 \
    || { echo "update-references: building $abi failed (see $OUT/$abi.*.log)" >&2; exit 1; }
}
# Runs one ABI's tests in update mode; a test that fails for another reason shows here.
update() {
  local label=$1 abi=$2; shift 2
  echo "=== $label"
  # -V: the tests say which references they wrote.
  env GLESRENDER_UPDATE_REFERENCES=1 "$@" ctest --test-dir "$OUT/$abi" -j "$(nproc)" -V \
    >"$OUT/$label.log" 2>&1 || { echo "  some tests failed (see $OUT/$label.log)"; failed=1; }
  grep -oE '(updated |[^ ]+ matches for ).*' "$OUT/$label.log" | sort -u | sed 's/^/  /'
}
java_update() {
  local label=$1 abi=$2 log="$OUT/${1// /-}.log"; shift 2
  echo "=== $label"
  env GLESRENDER_UPDATE_REFERENCES=1 "$@" bash "$ROOT/scripts/test-java.sh" "$abi" "$OUT/$abi" \
    >"$log" 2>&1 || { echo "  some tests failed (see $log)"; failed=1; }
  grep -oE '(updated |[^ ]+ matches for ).*' "$log" | sort -u | sed 's/^/  /'
}

build x86_64
update "x86_64 on llvmpipe" x86_64
update "x86_64 on softpipe" x86_64 GALLIUM_DRIVER=softpipe
java_update "x86_64 VM on llvmpipe" x86_64
java_update "x86_64 VM on softpipe" x86_64 GALLIUM_DRIVER=softpipe
build i386 -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-i386.cmake"
update "i386 on llvmpipe" i386
java_update "i386 VM on llvmpipe" i386
if [ "$ARMHF" -eq 1 ]; then
  build armhf -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-armhf.cmake"
  update "armhf on softpipe" armhf
  java_update "armhf VM on softpipe" armhf
fi

echo
echo "=== changed reference images (review them before committing)"
git -C "$ROOT" status --short -- tests | grep -E '\.png$' || echo "  none"
exit "$failed"
