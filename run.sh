#!/usr/bin/env bash
# Installs what is missing, builds, and starts arrowmark-brisk. Without a camera it
# runs on a rendered demo video (ARWK_DEV=1).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/setup.sh
build="${ARWK_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"
app="$build/bin/arrowmark-brisk"
if [ ! -x "$app" ]; then
  echo "run.sh: build finished, but $app was not built."
  exit 0
fi
args=("$@")
if [ ${#args[@]} -eq 0 ] && ! ls /dev/video* >/dev/null 2>&1; then
  demo="$build/demo"
  if [ ! -f "$demo/demo.avi" ] && [ -x "$build/bin/arwk-scene" ]; then
    "$build/bin/arwk-scene" --sequence demo --format avi --out "$demo"
  fi
  export ARWK_DEV=1
  args=(--test-video "$demo/demo.avi")
fi
exec "$app" "${args[@]}"
