#!/usr/bin/env bash
# Configures and builds Gardora into a folder that is itself a runnable installation tree.
# Usage: tools/build.sh [build-folder] [extra cmake arguments...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
shift || true
cmake -S "$top" -B "$build" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
