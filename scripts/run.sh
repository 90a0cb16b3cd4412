#!/usr/bin/env bash
# Installs what is needed, builds, and starts an edition:
#   scripts/run.sh            the retail edition (orbay_retail_pos)
#   scripts/run.sh restaurant the restaurant edition (OrbayRest)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The two executables and what they load (the application library, its
# modules and assets in bin/data): no test or benchmark is compiled first.
bash scripts/build.sh orbay_retail_pos OrbayRest
case "${1:-retail}" in
  restaurant) exe=OrbayRest ;;
  *) exe=orbay_retail_pos ;;
esac
exec "${BUILD_DIR:-build}/bin/$exe"
