#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing need, and
# any further packages named as arguments.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins libsdl2-dev libvorbis-dev libvorbisfile3
  libpng-dev zlib1g-dev libfreetype-dev libfontconfig-dev libxcb1-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  libcurl4-openssl-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps libglib2.0-bin xdotool x11-xserver-utils xdg-utils
  weston qt6-wayland
)
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
