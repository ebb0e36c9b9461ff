#!/usr/bin/env bash
# Runs the test suite under sanitizers, each in a build folder of its own:
#   scripts/sanitize.sh address   # every test under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan)
#   scripts/sanitize.sh thread    # the threaded tests (session, camera, app) under ThreadSanitizer (build-tsan)
# Extra arguments go to ctest. ARWK_SANITIZE_JOBS sets the parallel jobs (default 3).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-address}"
shift || true
jobs="${ARWK_SANITIZE_JOBS:-3}"
# -O1 and line tables only: quicker to build, and reports still name file and line.
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
       "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DARWK_BUILD_BENCH=OFF)
"$root/scripts/setup.sh"
case "$kind" in
  address)
    build="$root/build-asan"
    cmake -S "$root" -B "$build" -G Ninja "${flags[@]}" -DARWK_SANITIZE=address,undefined >/dev/null
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}"
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/sanitizers/lsan.supp}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    labels=()
    ;;
  thread)
    build="$root/build-tsan"
    cmake -S "$root" -B "$build" -G Ninja "${flags[@]}" -DARWK_SANITIZE=thread >/dev/null
    export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp}"
    labels=(-L '^(session|camera|src)$')
    ;;
  *)
    echo "usage: $0 address|thread [ctest arguments]" >&2
    exit 2
    ;;
esac
cmake --build "$build" --parallel "$jobs"
cd "$build"
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --parallel "$jobs" "${labels[@]}" "$@"
fi
exec ctest --output-on-failure --parallel "$jobs" "${labels[@]}" "$@"
