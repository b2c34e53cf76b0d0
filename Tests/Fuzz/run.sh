#!/usr/bin/env bash
# Builds the query layer's libFuzzer target with clang in its own build
# folder and runs it for a bounded time on the seed corpus of demo-site
# pages. Any crash, leak or sanitizer report fails the run.
#   FUZZ_SECONDS (default 60), FUZZ_BUILD_DIR (default <checkout>/build-fuzz)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCOMIC_FUZZ=ON \
  -DCOMIC_BUILD_TESTS=OFF -DCOMIC_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target fuzz-html-query

# The checked-in seeds stay as they are; what the run adds goes to a scratch
# folder beside them.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
cp "$here"/corpus/* "$work/corpus/"
status=0

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/bin/fuzz-html-query" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" || status=$?
if ls "$work/artifacts"/* >/dev/null 2>&1; then
  cp -r "$work/artifacts" "$build/fuzz-artifacts"
  echo "fuzz: failing inputs copied to $build/fuzz-artifacts" >&2
  exit 1
fi
exit $status
