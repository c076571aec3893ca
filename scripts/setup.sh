#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev
  libsqlite3-dev
  python3 libxml2-utils gzip
  tzdata
  python3-dbfread python3-dbf
  libcurl4-openssl-dev libcap-dev python3-aiosmtpd
  simh iproute2
  genisoimage xorriso p7zip-full libarchive-tools
  libacl1-dev acl
  libclamav-dev
  cpio python3-cryptography
  libsystemd-dev dbus libglib2.0-bin systemd util-linux
  time pigz
  libwxgtk3.2-dev xvfb trayer xdotool x11-utils imagemagick shared-mime-info libxcb1-dev
  python3-dbus
)

missing=()
for p in "${packages[@]}"; do
  # An unknown package's complaint never reads "install ok installed".
  dpkg-query -W -f='${Status}' "$p" 2>&1 | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
