#!/usr/bin/env bash
# Builds the Windows test program (tests/windows/) with the MinGW cross
# compiler from the Windows-only sources that need no Qt (and the plain ones
# whose behaviour depends on the platform), links the executables' resources
# into it, and runs it under Wine in a scratch prefix.
# The Windows-only sources that need Qt or a window are compiled for syntax.
# Fails on any compiler warning, resource error or failed test.
set -euo pipefail
cd "$(dirname "$0")/.."

CXX=x86_64-w64-mingw32-g++
WINDRES=x86_64-w64-mingw32-windres
for tool in "$CXX" "$WINDRES"; do
  command -v "$tool" >/dev/null || { echo "$tool missing: run scripts/install-deps.sh" >&2; exit 1; }
done
# Debian's wine64 package installs the loader outside PATH.
WINE=""
for candidate in wine64 wine /usr/lib/wine/wine64; do
  if command -v "$candidate" >/dev/null; then WINE=$(command -v "$candidate"); break; fi
done
[ -n "$WINE" ] || { echo "Wine missing: run scripts/install-deps.sh" >&2; exit 1; }
WINESERVER=$(dirname "$WINE")/wineserver
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver || true)

# The program's sources: its own folder and the Windows files it tests.
TESTED=(
  app/core/json_parse.cpp
  app/platform/data_paths_win.cpp
  app/platform/durable_files_win.cpp
  app/platform/data_folder_rule.cpp
  app/platform/data_folder_rule_win.cpp
  app/catalog_pages/file_location_win.cpp
  engine/executable_symbols_win.cpp
  host/process_setup_win.cpp
  host/plugins/raw_printer_win.cpp
  host/plugins/serial_port_win.cpp
)
mapfile -t OWN < <(find tests/windows -name '*.cpp' | sort)
# Every other Windows-only file needs Qt or a window: syntax only.
mapfile -t ALL_WIN < <(find app engine host -name '*_win.cpp' | sort)
SYNTAX_ONLY=()
for f in "${ALL_WIN[@]}"; do
  [[ " ${TESTED[*]} " == *" $f "* ]] || SYNTAX_ONLY+=("$f")
done

CXXFLAGS=(-std=c++20 -O1 -Wall -Wextra -Wshadow -Werror -DUNICODE -D_UNICODE -I.)
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }'; }

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# No .NET or HTML engine to install into the prefix, and no display: the same
# run on a desktop as on a build server, with no window popping up.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  # Only this prefix's server: other Wine users on the machine keep theirs.
  if [ -n "$WINESERVER" ] && [ -d "$WINEPREFIX" ]; then "$WINESERVER" -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# nlohmann's JSON is header-only: the host's copy serves the cross compiler
# too, through a folder that holds it alone (the host's include folder itself
# would bring the host's C library headers along).
nlohmann=$(echo '#include <nlohmann/json.hpp>' | c++ -x c++ -E -M - 2>/dev/null | tr ' \\' '\n\n' |
  grep -m1 '/nlohmann/json.hpp$' || true)
[ -n "$nlohmann" ] || { echo "nlohmann/json.hpp missing: run scripts/install-deps.sh" >&2; exit 1; }
mkdir -p "$work/include"
ln -s "$(dirname "$nlohmann")" "$work/include/nlohmann"
CXXFLAGS+=(-isystem "$work/include")

# Creating the prefix is the slow part of a first Wine start; it runs while
# the program compiles. Wine's display-less graphics driver then gives the
# program a desktop at once: without it, the first icon or window waits 10 s
# for a desktop that no X server can give.
(
  boot=$(now)
  rc=0
  "$WINE" wineboot.exe --init >"$work/wineboot.log" 2>&1 || rc=$?
  [ "$rc" != 0 ] || "$WINE" reg.exe add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
    >>"$work/wineboot.log" 2>&1 || rc=$?
  # A fresh start of the prefix's processes, which then read the setting.
  [ "$rc" != 0 ] || { "$WINESERVER" -k && "$WINESERVER" -w; } >>"$work/wineboot.log" 2>&1 || true
  echo "$rc $(since "$boot")" >"$work/wineboot.done"
) &
booting=$!

start=$(now)
for f in "${SYNTAX_ONLY[@]}"; do
  "$CXX" "${CXXFLAGS[@]}" -fsyntax-only "$f"
done
# The resources compile as the executables carry them; the manifest must be
# well-formed XML, or Windows refuses to start the program at all.
python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' host/resources/orbay.manifest
"$WINDRES" -I. -DORBAY_EDITION_RESTAURANT host/resources/orbay.rc -O coff -o "$work/orbay_restaurant.o"
"$WINDRES" -I. -Ihost/resources tests/windows/test_resources.rc -O coff -o "$work/resources.o"
objects=("$work/resources.o")
compiling=()
for f in "${TESTED[@]}" "${OWN[@]}"; do
  o="$work/$(echo "$f" | tr / _).o"
  "$CXX" "${CXXFLAGS[@]}" -c "$f" -o "$o" &
  compiling+=($!)
  objects+=("$o")
done
failed=0
for pid in "${compiling[@]}"; do wait "$pid" || failed=1; done
[ "$failed" = 0 ] || { echo "Windows test program: compile failed" >&2; exit 1; }
# Static runtime: the program needs no MinGW DLLs inside the prefix.
"$CXX" -static -municode "${objects[@]}" -o "$work/windows_tests.exe" \
  -lole32 -lshell32 -lversion -luser32 -lgdi32 -lwinspool
echo "Windows test program built in $(since "$start");" \
  "compiled for syntax only: ${SYNTAX_ONLY[*]:-none}"

wait "$booting" || true
read -r boot_rc boot_time <"$work/wineboot.done" || { boot_rc=1; boot_time="?"; }
if [ "$boot_rc" != 0 ]; then
  cat "$work/wineboot.log" >&2
  echo "Wine could not create its prefix" >&2
  exit 1
fi
echo "Wine prefix created in $boot_time (while compiling)"

start=$(now)
status=0
# Arguments pick tests by a part of their name.
"$WINE" "$work/windows_tests.exe" "$@" </dev/null | tr -d '\r' | tee "$work/result.txt" || status=$?
echo "Windows tests ran in $(since "$start")"
# The closing line is the verdict: a crash before it is a failure too.
if [ "$status" -ne 0 ] || ! tail -n 1 "$work/result.txt" | grep -Eq '^windows: [0-9]+ passed, 0 failed$'; then
  echo "Windows tests failed" >&2
  exit 1
fi
