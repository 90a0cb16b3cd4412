#!/usr/bin/env bash
# Installs what is needed, builds, checks the Windows-only sources and runs the
# whole test suite. Widget tests run offscreen; the secure store is a real
# secret service (gnome-keyring in a private D-Bus session, scratch HOME).
#
#   scripts/test.sh             the tested build, in build/
#   scripts/test.sh --sanitize  the same suite built with AddressSanitizer and
#                               UndefinedBehaviorSanitizer, in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done
if [ "$sanitize" = 1 ]; then
  export BUILD_DIR="${BUILD_DIR:-build-sanitize}"
  export ORBAY_CMAKE_ARGS="${ORBAY_CMAKE_ARGS:-} -DORBAY_SANITIZE=ON -DORBAY_BUILD_BENCH=OFF"
  # Qt and the secret service keep process-lifetime allocations: report
  # errors, not leaks.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fi

bash scripts/install-deps.sh
# The suite runs no benchmark: they are only compiled and linked, at -O0.
ORBAY_BENCH_OPTIMIZE="${ORBAY_BENCH_OPTIMIZE:-OFF}" bash scripts/build.sh
if [ "$sanitize" = 0 ]; then bash scripts/check-windows.sh; fi

BUILD_DIR="${BUILD_DIR:-build}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=offscreen
export ORBAY_BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"
# Two tests per core: most of a test's time is waiting (on the event loop, a
# socket, the disk, a child process), so one per core leaves them idle.
export ORBAY_TEST_JOBS="${ORBAY_TEST_JOBS:-$(($(nproc) * 2))}"
dbus-run-session -- bash -c '
  echo -n "orbay-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  ctest --test-dir "$ORBAY_BUILD_DIR" --output-on-failure -j "$ORBAY_TEST_JOBS" --timeout 300
'
