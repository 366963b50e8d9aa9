#!/usr/bin/env bash
# Installs the Debian packages Brindle needs, skipping those already present.
#   deps.sh build       what building and running the program takes
#   deps.sh package     that, plus what cpack takes to make the .deb
#   deps.sh test        all of that, plus what the tests take
#   deps.sh bench       what building takes, plus what the benchmarks take (PuTTY
#                       as a peer to measure against; the tests never need it)
#   deps.sh peer PKG    unpacks a server package the tests run but must not install,
#                       once, into a cache; prints the folder it was unpacked into
set -euo pipefail

# inetutils-telnetd, installed, would bring an inetd listening on port 23 of every
# interface; the tests need only its telnetd binary, so the package is unpacked.
peer_pkgs=(inetutils-telnetd)
peer_cache=${BRINDLE_PEER_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/brindle/peers}

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
apt_get=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 -y -q)

# apt-get download checks the package against the signed archive index, as an
# install would.
unpack_peer() {
  local pkg=$1 dest="$peer_cache/$1" tmp
  [ -d "$dest" ] && { echo "$dest"; return 0; }
  tmp=$(mktemp -d)
  if ! (cd "$tmp" && apt-get -q download "$pkg" >&2); then
    "${apt_get[@]}" update >&2
    (cd "$tmp" && apt-get -q download "$pkg" >&2)
  fi
  dpkg-deb -x "$tmp"/"${pkg}"_*.deb "$tmp/root"
  mkdir -p "$peer_cache"
  # A test running alongside may have unpacked it meanwhile; either copy will do.
  mv -T "$tmp/root" "$dest" 2>/dev/null || true
  rm -rf "$tmp"
  echo "$dest"
}

if [ "${1:-}" = peer ]; then
  unpack_peer "${2:?usage: deps.sh peer PACKAGE}"
  exit 0
fi

build_pkgs=(cmake g++ make qt6-base-dev libxkbcommon-dev fonts-dejavu-core fonts-dejavu-extra)
# dpkg-shlibdeps (dpkg-dev) finds the packages of the libraries the program links;
# cpack uses file to tell which installed files are programs.
package_pkgs=(dpkg-dev file)
# libkrb5-3: what the unpacked inetutils telnetd links against.
# clang, libclang-rt-14-dev (libFuzzer) and llvm (coverage figures): the fuzz build.
# desktop-file-utils, appstream, lintian, man-db and groff-base check the desktop
# entry, the metadata, the package and the manual page as a distribution would;
# xdg-utils opens a telnet: link through the package's desktop entry. openbox: the
# window manager some end-to-end tests run under, beside running with none.
# libvterm-dev (found through pkg-config): the independent emulator the xterm emulation
# is compared with cell by cell, in the tests and the fuzz build. htop to xterm: the
# real programs the xterm emulation runs end to end, and xterm itself to run the same
# scenarios in for comparison.
test_pkgs=(libgtest-dev xvfb xauth x11-utils xdotool imagemagick busybox-static socat libkrb5-3 ncurses-bin
  desktop-file-utils appstream lintian man-db groff-base xdg-utils openbox clang libclang-rt-14-dev llvm
  pkg-config libvterm-dev htop mc nano dialog whiptail tmux vim less xterm)
bench_pkgs=(libbenchmark-dev xvfb xauth x11-utils imagemagick putty inetutils-telnet valgrind)

want=("${build_pkgs[@]}")
case "${1:-build}" in
  package) want+=("${package_pkgs[@]}") ;;
  test) want+=("${package_pkgs[@]}" "${test_pkgs[@]}") ;;
  bench) want+=("${bench_pkgs[@]}") ;;
esac

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if ! "${apt_get[@]}" install --no-install-recommends "${missing[@]}"; then
    "${apt_get[@]}" update
    "${apt_get[@]}" install --no-install-recommends "${missing[@]}"
  fi
fi

if [ "${1:-build}" = test ]; then
  for p in "${peer_pkgs[@]}"; do unpack_peer "$p" >/dev/null; done
fi
