#!/usr/bin/env bash
# Source-based line and function coverage of core/ reached by the fuzz targets' corpora:
#   tests/fuzz/tools/coverage.sh [corpus folder of engine_call] [corpus folder of session]
# (default: build-fuzz/corpus/<target>; the seed corpus in tests/fuzz/corpus/<target> always).
# Builds build-fuzz-cov/ (-DARWK_FUZZ_COVERAGE=ON), runs every corpus file as its own input
# (file arguments, not folders: libFuzzer's corpus loading would not replay every file the
# same way), one profile per process (%p), and prints a table per folder of core/, per target
# and both together. ARWK_FUZZ_JOBS: build jobs and processes; ARWK_FUZZ_COV_DIR: the build folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${ARWK_FUZZ_COV_DIR:-$root/build-fuzz-cov}"
corpus_engine="${1:-$root/build-fuzz/corpus/engine_call}"
corpus_session="${2:-$root/build-fuzz/corpus/session}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake -S "$root" -B "$build" -G Ninja -DARWK_FUZZ=ON -DARWK_FUZZ_COVERAGE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --parallel "${ARWK_FUZZ_JOBS:-$(nproc)}" --target fuzz_engine_call fuzz_session

profiles="$build/profiles"
rm -rf "$profiles"
for t in engine_call session; do
  if [ "$t" = session ]; then corpus="$corpus_session"; else corpus="$corpus_engine"; fi
  mkdir -p "$profiles/$t"
  files=()
  for dir in "$root/tests/fuzz/corpus/$t" "$corpus"; do
    [ -d "$dir" ] && while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$dir" -type f -print0)
  done
  echo "coverage: $t, ${#files[@]} inputs"
  # Batches of 200 files per process, ARWK_FUZZ_JOBS of them at a time; each process writes
  # its own profile at its exit.
  running=0
  for ((i = 0; i < ${#files[@]}; i += 200)); do
    (LLVM_PROFILE_FILE="$profiles/$t/%p-%m.profraw" ARWK_FUZZ_WORK_DIR="$build" \
      "$build/bin/fuzz_$t" -timeout=60 -rss_limit_mb=6144 "${files[@]:i:200}" >"$profiles/$t/run-$i.log" 2>&1 ||
      echo "coverage: $t batch $i ended with an error (see $profiles/$t/run-$i.log)") &
    if ((++running >= ${ARWK_FUZZ_JOBS:-$(nproc)})); then wait -n; ((running--)); fi
  done
  wait
  llvm-profdata merge -sparse "$profiles/$t"/*.profraw -o "$profiles/$t.profdata"
done
llvm-profdata merge -sparse "$profiles/engine_call.profdata" "$profiles/session.profdata" -o "$profiles/both.profdata"

# Both binaries every time, so that every table counts the same code: what a target does not
# link (the engine target has no camera or session code) counts as not covered.
summary() {
  llvm-cov export -summary-only -instr-profile="$1" "$build/bin/fuzz_engine_call" -object "$build/bin/fuzz_session" |
    python3 "$root/tests/fuzz/tools/coverage_summary.py" "$root"
}
for p in engine_call session both; do
  echo "== $p"
  summary "$profiles/$p.profdata"
done
