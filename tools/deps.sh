#!/usr/bin/env bash
# Installs the Debian packages Brindle needs, skipping those already present.
#   deps.sh build   what building and running the program takes
#   deps.sh test    that, plus what the tests take
set -euo pipefail

build_pkgs=(cmake g++ make qt6-base-dev libxkbcommon-dev fonts-dejavu-core fonts-dejavu-extra)
test_pkgs=(libgtest-dev xvfb xauth x11-utils xdotool imagemagick busybox-static socat)

want=("${build_pkgs[@]}")
if [ "${1:-build}" = test ]; then want+=("${test_pkgs[@]}"); fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_get=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 -y -q)
if ! "${apt_get[@]}" install --no-install-recommends "${missing[@]}"; then
  "${apt_get[@]}" update
  "${apt_get[@]}" install --no-install-recommends "${missing[@]}"
fi
