#!/usr/bin/env bash
# Installs what is needed, builds, checks the Windows-only sources and runs the
# whole test suite. Widget tests run offscreen; the secure store is a real
# secret service (gnome-keyring in a private D-Bus session, scratch HOME).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/check-windows.sh

BUILD_DIR="${BUILD_DIR:-build}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=offscreen
export ORBAY_BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"
dbus-run-session -- bash -c '
  echo -n "orbay-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  ctest --test-dir "$ORBAY_BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 300
'
