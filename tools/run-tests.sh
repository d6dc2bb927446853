#!/usr/bin/env bash
# The whole test run: the suite in a release build, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz target for a
# bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
fuzz_seconds="${FUZZ_SECONDS:-15}"
status=0

suite() {  # build-folder, extra cmake arguments...
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  tools/with-session.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 || status=1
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
  for f in build-fuzz/bin/fuzz_*; do
    [ -x "$f" ] || continue
    corpus="$(mktemp -d)"
    if "$f" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" >"$corpus.log" 2>&1; then
      echo "fuzz $(basename "$f"): ok"
    else
      echo "fuzz $(basename "$f"): FAILED"; tail -40 "$corpus.log"; status=1
    fi
    rm -rf "$corpus" "$corpus.log"
  done
fi
exit "$status"
