#!/usr/bin/env bash
# Installs what is needed, builds, and starts an edition:
#   scripts/run.sh            the retail edition (orbay_retail_pos)
#   scripts/run.sh restaurant the restaurant edition (OrbayRest)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
case "${1:-retail}" in
  restaurant) exe=OrbayRest ;;
  *) exe=orbay_retail_pos ;;
esac
exec "${BUILD_DIR:-build}/bin/$exe"
