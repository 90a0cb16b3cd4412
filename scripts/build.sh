#!/usr/bin/env bash
# Configures and builds into build/ (BUILD_DIR): everything (executables,
# application library, tests, benchmarks), or only the targets named, with
# what they need (scripts/build.sh orbay_retail_pos). Extra CMake options
# come from ORBAY_CMAKE_ARGS, e.g. ORBAY_CMAKE_ARGS="-DORBAY_SANITIZE=ON".
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Room for a few clones' builds (a worktree per change, the CI run): at the
# default 5 GB the second clone's objects push out the first's.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# Paths relative to the checkout, so a second clone on the same machine (a
# worktree, a CI run) reuses what the first one compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# Most files compile over a precompiled header; ccache caches those only
# when told that the header's macros and times may be trusted.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
BUILD_DIR="${BUILD_DIR:-build}"
# shellcheck disable=SC2086
# The benchmarks are optimised unless the caller only checks that they build
# (scripts/test.sh): named on each configure, so a build folder that the
# suite used times its benchmarks again after the next scripts/build.sh.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORBAY_BENCH_OPTIMIZE="${ORBAY_BENCH_OPTIMIZE:-ON}" ${ORBAY_CMAKE_ARGS:-} >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$BUILD_DIR" -j "$(nproc)" "${targets[@]}"
