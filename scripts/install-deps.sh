#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-httpserver-dev qt6-serialport-dev libxcb1-dev
  qt6-speech-dev qt6-speech-flite-plugin qt6-declarative-dev qt6-multimedia-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  qt6-pdf-dev qt6-tools-dev qt6-l10n-tools libqt6svg6
  qtkeychain-qt6-dev qcoro-qt6-dev
  libcups2-dev libqrencode-dev libzint-dev libzxing-dev libxlsxwriter-dev
  libzip-dev zipcmp zipmerge ziptool zlib1g-dev
  libtesseract-dev tesseract-ocr-eng tesseract-ocr-ara
  libssl-dev openssl libxml2-dev libsqlite3-dev libsqlitecpp-dev sqlite3
  nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-hosny-amiri fonts-noto-core fonts-noto-color-emoji fonts-roboto-unhinted
  python3-openpyxl poppler-utils xvfb xauth socat dbus dbus-x11 gnome-keyring libsecret-tools python3
  chromium python3-websocket
  g++-mingw-w64-x86-64
  wine64
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "All build and test packages are already installed."
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
