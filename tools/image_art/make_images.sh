#!/usr/bin/env bash
# Redraws the committed pictures under assets/images/. Needs Qt 6 and
# ImageMagick (for the animated splash). Not part of the build.
#
#   make_images.sh [all|brand|hub|pos|cards|catalogue|sell|grocery]
#
# brand: logos, login icons, placeholders and the splash; hub: the
# dashboard's bar pictures and home cards; pos: the checkout's save, back
# and payment-method pictures; cards: the cart row's minus, plus and bin and
# the stock tag's fold; catalogue: the "All" chip and the catalogue bars'
# signs; sell: the main selling screen's header, cart and sheet pictures
# grocery: the grocery screen's banknote tiles (hub, pos, cards, catalogue,
# sell and grocery need no ImageMagick); all: every set.
set -euo pipefail
set_="${1:-all}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

g++ -std=c++20 -O2 -fPIC "$here/draw_images.cpp" -o "$work/draw_images" \
  $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/draw_images" "$root/assets/images" "$work/frames" "$set_"

if [ "$set_" = all ] || [ "$set_" = brand ]; then
  # 36 frames at 40 ms: one turn of the orbit in 1.44 s, looping.
  convert -delay 4 -loop 0 "$work"/frames/frame_*.png +dither -fuzz 1% -colors 64 +map \
    -layers Optimize "$root/assets/images/splesh.gif"
fi
ls -lR "$root/assets/images"
