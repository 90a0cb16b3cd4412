#!/usr/bin/env bash
# Redraws host/resources/orbay.ico from the logo under assets/images/. Needs
# Qt 6. Not part of the build: the icon file is committed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

g++ -std=c++20 -O2 -fPIC -Wall -Wextra "$here/make_icon.cpp" -o "$work/make_icon" \
  $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/make_icon" "$root/assets/images/logo com9.jpg" "$here/orbay.ico"
