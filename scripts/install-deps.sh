#!/usr/bin/env bash
# Installs every Debian package the client, its tests and its tools need.
# Idempotent and non-interactive; runs apt-get update once, and only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang lld libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libsqlitecpp-dev libjsoncpp-dev libfmt-dev
  libcurl4-openssl-dev libssl-dev libmbedtls-dev
  libtinyxml-dev libpugixml-dev libasio-dev libcpp-httplib-dev
  libcairo2-dev libpixman-1-dev libpango1.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev
  libpng-dev libjpeg-dev libgif-dev
  xvfb xauth x11-utils xdotool openbox fonts-dejavu-core fonts-wqy-microhei
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
