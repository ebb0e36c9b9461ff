#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/setup.sh
build="${ARWK_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"
# The fuzz targets for a bounded time under the sanitizers (ARWK_FUZZ_SECONDS per target; 0 skips),
# from a fixed seed, so that a report points at the change under test (ARWK_FUZZ_SEED=0: a random one).
fuzz_seconds="${ARWK_FUZZ_SECONDS:-60}"
if [ "$fuzz_seconds" -gt 0 ]; then
  ARWK_FUZZ_SEED="${ARWK_FUZZ_SEED:-1}" ./tests/fuzz/run.sh "$fuzz_seconds"
fi
cd "$build"
# OpenCV's TBB pool has been seen to stall for good inside a parallel loop (every worker
# yielding, none taking the work): a test that hangs is stopped after 25 minutes and run once
# more; a test that fails twice fails the run.
ctest_args=(--output-on-failure --parallel "$(nproc)" --timeout 1500 --repeat until-pass:2)
# UI tests that need a real window run under a virtual display.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest "${ctest_args[@]}" "$@"
fi
exec ctest "${ctest_args[@]}" "$@"
