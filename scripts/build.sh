#!/usr/bin/env bash
# Configures and builds everything (executables, application library, tests,
# benchmarks) into build/ (BUILD_DIR). Extra CMake options come from
# ORBAY_CMAKE_ARGS, e.g. ORBAY_CMAKE_ARGS="-DORBAY_SANITIZE=ON".
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
BUILD_DIR="${BUILD_DIR:-build}"
# shellcheck disable=SC2086
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${ORBAY_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
