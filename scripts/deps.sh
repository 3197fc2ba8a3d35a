#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when missing.
set -euo pipefail
# g++ brings the AddressSanitizer and UndefinedBehaviorSanitizer runtimes
# (libasan8, libubsan1) that QEL_SANITIZE=1 ./test.sh links.
PACKAGES=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev libgl-dev qt6-translations-l10n
  libssl-dev libcurl4-openssl-dev zlib1g-dev uuid-dev
  libopencc-dev libopencc-data qtkeychain-qt6-dev
  libzip-dev qt6-multimedia-dev qt6-webengine-dev zip unzip
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 unicode-data libzip-dev zip unzip python3-pyftpdlib
  tinyproxy dante-server microsocks dbus-bin dbus-daemon gnome-keyring
  libmosquitto-dev mosquitto
  xvfb xauth fonts-wqy-microhei twm
  libxlsxwriter-dev xlsx2csv
)
# Extra packages a caller needs beside these come as arguments.
PACKAGES+=("$@")
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
