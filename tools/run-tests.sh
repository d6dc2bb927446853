#!/usr/bin/env bash
# The whole test run: the suite in a release build, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz target for a
# bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"
fuzz_seconds="${FUZZ_SECONDS:-15}"
status=0
passed=0
failed=0

suite() {  # build-folder, extra cmake arguments...
  local dir="$1"; shift
  local log summary total bad
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  log="$(mktemp)"
  tools/with-session.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 2>&1 \
    | tee "$log" || status=1
  # "100% tests passed, 0 tests failed out of 474": count them for the closing line.
  summary="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)"
  if [ -n "$summary" ]; then
    total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")"
    bad="$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")"
    passed=$(( passed + total - bad ))
    failed=$(( failed + bad ))
    [ "$bad" -eq 0 ] || status=1
  else
    status=1
  fi
  rm -f "$log"
}

echo "== suite (release)"
suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== suite (AddressSanitizer, UndefinedBehaviorSanitizer)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  suite build-asan -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON

if [ -d fuzz ] && [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz targets, ${fuzz_seconds}s each"
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DOSTREL_FUZZ=ON -DOSTREL_GUI=OFF -DBUILD_TESTING=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs"
  # Each target runs on one core; half the cores run targets side by side.
  parallel=$(( jobs / 2 > 0 ? jobs / 2 : 1 ))
  results="$(mktemp -d)"
  fuzz_one() {  # target
    local f="$1" name corpus seeds=() d
    name="$(basename "$f")"
    corpus="$(mktemp -d)"
    # Seed inputs, when a target has them, start the search from well-formed data.
    for d in fuzz/*/seeds/"$name"; do [ -d "$d" ] && seeds+=("$d"); done
    # A crashing input is kept as build-fuzz/<target>-crash-<hash>.
    if "$f" -max_total_time="$fuzz_seconds" -print_final_stats=1 -artifact_prefix="build-fuzz/$name-" \
        "$corpus" "${seeds[@]}" >"$corpus.log" 2>&1; then
      echo "fuzz $name: ok ($(sed -n 's/^stat::number_of_executed_units: *//p' "$corpus.log") runs)" >"$results/$name.ok"
    else
      { echo "fuzz $name: FAILED"; tail -40 "$corpus.log"; } >"$results/$name.failed"
    fi
    rm -rf "$corpus" "$corpus.log"
  }
  for f in build-fuzz/bin/fuzz_*; do
    [ -x "$f" ] || continue
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    fuzz_one "$f" &
  done
  wait
  for r in "$results"/*; do
    [ -e "$r" ] || continue
    cat "$r"
    case "$r" in
      *.failed) status=1; failed=$(( failed + 1 )) ;;
      *) passed=$(( passed + 1 )) ;;
    esac
  done
  rm -rf "$results"
fi
[ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1  # a step that failed without a count
echo "summary: $passed passed, $failed failed"
exit "$status"
