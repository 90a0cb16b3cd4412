#!/usr/bin/env bash
# Syntax-checks the Windows-only sources with the MinGW cross compiler so they
# cannot rot while the Linux build is the one that runs. They include no Qt
# header, so the Windows API alone is enough.
set -euo pipefail
cd "$(dirname "$0")/.."
CXX=x86_64-w64-mingw32-g++
if ! command -v "$CXX" >/dev/null; then
  echo "MinGW cross compiler missing: run scripts/install-deps.sh" >&2
  exit 1
fi
mapfile -t files < <(find engine host app -name '*_win.cpp' | sort)
[ ${#files[@]} -gt 0 ] || { echo "No Windows-only sources."; exit 0; }
for f in "${files[@]}"; do
  "$CXX" -std=c++20 -fsyntax-only -Wall -Wextra -DUNICODE -D_UNICODE -I. -Iapp -I"$(dirname "$f")" "$f"
done
echo "Windows-only sources compile: ${#files[@]} files."
