#!/usr/bin/env bash
# Builds the fuzz targets (clang, ASan+UBSan, only what they need) and runs each for a
# bounded time on its seed corpus; any sanitizer report, crash, leak or time-out fails.
#   tests/fuzz/run.sh [seconds per target, default 60; 0 builds only] [target ...]
# ARWK_FUZZ_SEED fixes libFuzzer's seed (unset or 0: a random one); ARWK_FUZZ_JOBS the build jobs.
# Found inputs go to build-fuzz/corpus/<target>; a failing input to build-fuzz/artifacts/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(engine_call session)
build="${ARWK_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seed="${ARWK_FUZZ_SEED:-0}"

# ccache hits from any clone folder: paths below the root are hashed relative to it.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake -S "$root" -B "$build" -G Ninja -DARWK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --parallel "${ARWK_FUZZ_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"
echo "fuzz: build ${SECONDS}s"
[ "$seconds" -gt 0 ] || exit 0

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  artifacts="$build/artifacts/$t/"
  mkdir -p "$work" "$artifacts"
  echo "fuzz: $t for ${seconds}s (seed $seed)"
  started=$SECONDS
  log="$build/fuzz-$t.log"
  if ARWK_FUZZ_WORK_DIR="$build" "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=6144 \
      -max_len=4096 -seed="$seed" -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "$root/tests/fuzz/corpus/$t" \
      >"$log" 2>&1; then
    grep -E "^stat::number_of_executed_units|^#[0-9]+ +DONE" "$log" | tr '\n' ' '
    echo "($((SECONDS - started))s)"
  else
    status=1
    echo "fuzz: $t FAILED; the report:"
    grep -v -E "^#[0-9]+ +(NEW|REDUCE|pulse)" "$log" | tail -80
  fi
done
exit $status
