#!/usr/bin/env bash
# Builds every libFuzzer target with clang in its own build folder, replays
# each target's seeds (corpus/<target>) and past findings
# (regressions/<target>), then fuzzes all targets at once for what is left of
# the time budget. Any crash, leak, timeout, out-of-memory or sanitizer
# report fails the run; the failing inputs are copied to
# <build>/fuzz-artifacts/<target>/ and every target's log stays in
# <build>/fuzz-logs/.
#   FUZZ_SECONDS   the whole run's budget in seconds, the build included
#                  (default 270)
#   FUZZ_JOBS      targets fuzzed at the same time (default: the cores, at most 8)
#   FUZZ_BUILD_DIR default <checkout>/build-fuzz
#   FUZZ_TARGETS   the targets to run, by name without "fuzz-" (default all)
set -uo pipefail
# The whole script is one block, read before it runs: a checkout that changes
# this file meanwhile does not change the run.
{

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
budget=${FUZZ_SECONDS:-270}
cores=$(nproc)
jobs=${FUZZ_JOBS:-$((cores < 8 ? cores : 8))}
started=$SECONDS

all_targets=(html-query property-list image html-cutter feed geocoding-reply chapter-script)
read -r -a targets <<<"${FUZZ_TARGETS:-${all_targets[*]}}"

# Per-target options. A picture within the pixel limit takes some hundreds of
# megabytes at most; one allocation beyond the malloc limit is a header that
# was believed.
declare -A options=(
  [html-query]="-max_len=1048576"
  [property-list]="-max_len=65536"
  [image]="-max_len=262144 -rss_limit_mb=1536 -malloc_limit_mb=512"
  [html-cutter]="-max_len=262144"
  [feed]="-max_len=65536"
  [geocoding-reply]="-max_len=65536"
  [chapter-script]="-max_len=65536"
)
common=(-timeout=10 -rss_limit_mb=2048)

mkdir -p "$build"
echo "fuzz: building ${#targets[@]} targets" >&2
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCOMIC_FUZZ=ON \
  -DCOMIC_BUILD_TESTS=OFF -DCOMIC_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz-$t"); done
cmake --build "$build" -j "$jobs" --target "${build_targets[@]}" >"$build/build.log" 2>&1 ||
  { cat "$build/build.log" >&2; exit 1; }
echo "fuzz: built in $((SECONDS - started)) s" >&2

logs="$build/fuzz-logs"
found="$build/fuzz-artifacts"
rm -rf "$logs" "$found"
mkdir -p "$logs"
# What a run adds to the corpus goes to a scratch folder (in memory when the
# machine has a tmpfs), and so do the files the targets write; the
# checked-in seeds stay as they are.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:malloc_context_size=20
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=

# A crashing input goes where a person looks, under its own name.
keep() {
  local t="$1" file="$2"
  mkdir -p "$found/$t"
  cp "$file" "$found/$t/"
}

# replay TARGET: runs every seed and past finding once; the ones that pass
# seed the fuzzing. Writes the failures to $work/<target>.failed.
replay() {
  local t="$1" bin="$build/bin/fuzz-$1" file
  local log="$logs/$t.replay.log"
  # shellcheck disable=SC2086
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  : >"$work/$t.failed"
  for file in "$here/corpus/$t"/* "$here/regressions/$t"/*; do
    [ -f "$file" ] || continue
    echo "== $file" >>"$log"
    # shellcheck disable=SC2086
    if "$bin" "${common[@]}" ${options[$t]} -artifact_prefix="$work/$t/replay-" "$file" >>"$log" 2>&1; then
      cp "$file" "$work/$t/corpus/"
    else
      echo "${file#"$here"/}" >>"$work/$t.failed"
      keep "$t" "$file"
    fi
  done
}

# fuzz TARGET SECONDS: fuzzes on, past crashes, for that long; every finding
# lands in the target's artifacts.
fuzz() {
  local t="$1" seconds="$2"
  # shellcheck disable=SC2086
  "$build/bin/fuzz-$t" "${common[@]}" ${options[$t]} -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -max_total_time="$seconds" -artifact_prefix="$work/$t/artifacts/" -print_final_stats=1 \
    "$work/$t/corpus" >"$logs/$t.fuzz.log" 2>&1
}

# describe TARGET FILE...: runs each failing input once more for its stack
# (at most 30 of them), and notes where it stops: the first frame in the
# program's own sources.
describe() {
  local t="$1" f where n=0
  shift
  local log="$logs/$t.findings.log"
  for f in "$@"; do
    n=$((n + 1))
    [ "$n" -gt 30 ] && break
    echo "== $(basename "$f")" >"$work/$t.one"
    # shellcheck disable=SC2086
    "$build/bin/fuzz-$t" "${common[@]}" ${options[$t]} -artifact_prefix="$work/$t/again-" "$f" >>"$work/$t.one" 2>&1
    cat "$work/$t.one" >>"$log"
    where=$(grep -m1 -oE ' in .* [^ ]*/(Base|Src|Platform)/[^ ]+:[0-9]+' "$work/$t.one" |
      sed -E 's/^ in //; s| [^ ]*/(Base\|Src\|Platform)/| \1/|')
    echo "${where:-(no frame in the sources)}" >>"$logs/$t.places"
  done
}

echo "fuzz: replaying seeds and regressions" >&2
for t in "${targets[@]}"; do replay "$t" & done
wait

# What is left is shared out: every target fuzzes for the same time, at most
# $jobs of them at once. The margin covers libFuzzer's wind-down and the
# last input of each run (up to its -timeout).
left=$((budget - (SECONDS - started) - 15))
waves=$(((${#targets[@]} + jobs - 1) / jobs))
per=$((left / waves))
[ "$per" -lt 10 ] && per=10
echo "fuzz: fuzzing ${#targets[@]} targets for $per s each, $jobs at a time" >&2
running=0
for t in "${targets[@]}"; do
  fuzz "$t" "$per" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
for t in "${targets[@]}"; do
  runs=$(grep -oE '^stat::number_of_executed_units: *[0-9]+' "$logs/$t.fuzz.log" | grep -oE '[0-9]+$' | tail -1)
  if [ -z "$runs" ]; then
    runs=$(grep -oE '^#[0-9]+' "$logs/$t.fuzz.log" | tail -1 | tr -d '#')
  fi
  line="fuzz: $t: ${runs:-0} runs"
  if [ -s "$work/$t.failed" ]; then
    status=1
    line="$line; replay failed: $(paste -sd' ' "$work/$t.failed")"
    mapfile -t failed <"$work/$t.failed"
    describe "$t" "${failed[@]/#/$here/}"
  fi
  shopt -s nullglob
  findings=("$work/$t/artifacts"/*)
  shopt -u nullglob
  if [ "${#findings[@]}" -gt 0 ]; then
    status=1
    for f in "${findings[@]}"; do keep "$t" "$f"; done
    kinds=$(for f in "${findings[@]}"; do basename "$f" | cut -d- -f1; done | sort | uniq -c | awk '{printf "%s%s %s", sep, $1, $2; sep=", "}')
    line="$line; ${#findings[@]} new failing inputs ($kinds, see $t.findings.log)"
    describe "$t" "${findings[@]}"
  fi
  echo "$line" >&2
  if [ -f "$logs/$t.places" ]; then
    sort "$logs/$t.places" | uniq -c | sort -rn | sed 's/^/    /' >&2
  fi
done
if [ "$status" -ne 0 ]; then
  echo "fuzz: failing inputs copied to $found; logs in $logs" >&2
fi
echo "fuzz: done in $((SECONDS - started)) s" >&2
exit "$status"
}
