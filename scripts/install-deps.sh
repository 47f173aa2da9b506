#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build, the tests and the demo need on
# x86_64, i386 and armhf. Safe to run again: it installs only what is missing.
#
#   scripts/install-deps.sh               everything (the test command)
#   scripts/install-deps.sh --demo [ABI]  only what the demo on ABI needs (x86_64, the default: no
#                                         test tools, no i386 or armhf tool chains, no foreign
#                                         architectures; i386 or armhf: that ABI's tool chain,
#                                         libraries and VM besides)
# i386 is built with the i686 cross compiler: Debian's gcc-multilib conflicts with every
# cross compiler, so -m32 through multilib and the armhf compiler cannot share a machine.
set -euo pipefail

PKGS_HOST=(
  build-essential cmake pkg-config git clang libclang-rt-14-dev
  libegl-dev libgles-dev libx11-dev libpng-dev libegl-mesa0 libgl1-mesa-dri libglx-mesa0
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth x11-utils
  openjdk-17-jdk-headless junit5
  valgrind
  # installed_debian_package: dpkg-architecture names the ABI's multiarch directory (cpack itself
  # comes with cmake, dpkg-deb with dpkg).
  dpkg-dev
  # bench/run.sh: SDL2's renderer, the yardstick of the partial-update comparison, and the
  # JDK's AWT for X11, whose own pipelines paint the Swing benchmark's window.
  libsdl2-dev openjdk-17-jdk
)
PKGS_I386=(
  g++-i686-linux-gnu linux-libc-dev:i386
  libegl-dev:i386 libgles-dev:i386 libx11-dev:i386 libpng-dev:i386
  libegl-mesa0:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386
  openjdk-17-jdk-headless:i386
)
PKGS_ARMHF=(
  g++-arm-linux-gnueabihf qemu-user
  libc6:armhf libstdc++6:armhf
  libegl-dev:armhf libgles-dev:armhf libx11-dev:armhf libpng-dev:armhf
  libegl-mesa0:armhf libgl1-mesa-dri:armhf libglx-mesa0:armhf
  # The real-VM tests and the showcase on the device's ABI, under qemu-arm; the amd64 JDK
  # compiles the classes it runs.
  openjdk-17-jre-headless:armhf
)

# The amd64 demo: the library and the host built without tests, Mesa, Xvfb and the JDK.
PKGS_DEMO=(
  build-essential cmake pkg-config
  libegl-dev libgles-dev libx11-dev libpng-dev libegl-mesa0 libgl1-mesa-dri libglx-mesa0
  xvfb xauth
  openjdk-17-jdk-headless
)
WANTED=("${PKGS_HOST[@]}" "${PKGS_I386[@]}" "${PKGS_ARMHF[@]}")
FOREIGN=(i386 armhf)
case "${1:-}" in
  "") ;;
  --demo)
    WANTED=("${PKGS_DEMO[@]}") FOREIGN=()
    case "${2:-x86_64}" in
      x86_64) ;;
      i386) WANTED+=("${PKGS_I386[@]}") FOREIGN=(i386) ;;
      armhf) WANTED+=("${PKGS_ARMHF[@]}") FOREIGN=(armhf) ;;
      *) echo "usage: $0 [--demo [x86_64|i386|armhf]]" >&2; exit 2 ;;
    esac ;;
  *) echo "usage: $0 [--demo [x86_64|i386|armhf]]" >&2; exit 2 ;;
esac

missing=()
for p in "${WANTED[@]}"; do
  # Without an architecture, any installed architecture counts (and "all" packages have no other).
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

# Root installs; anyone else through sudo, or, without it, is told what to install.
ARCHS_NOW=$(dpkg --print-foreign-architectures)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: missing packages (${#missing[@]}), and installing them needs root (no sudo here)." >&2
    echo "install-deps: as root, run:" >&2
    for a in "${FOREIGN[@]}"; do
      grep -qx "$a" <<<"$ARCHS_NOW" || echo "  dpkg --add-architecture $a" >&2
    done
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  SUDO=sudo
fi

echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}"
for a in "${FOREIGN[@]}"; do
  grep -qx "$a" <<<"$ARCHS_NOW" || $SUDO dpkg --add-architecture "$a"
done
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
