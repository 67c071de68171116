#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each for a given
# time against its seed corpus and dictionary:
#   bash scripts/fuzz.sh 30                    every target for 30 seconds
#   bash scripts/fuzz.sh 600 gds_reader        one target for ten minutes
#   bash scripts/fuzz.sh --jobs 4 30           four targets at a time
#   bash scripts/fuzz.sh --keep-going 1800 lvs a campaign: findings do not stop it
# New interesting inputs go to build/fuzz/corpus/<target> (the seeds in
# fuzz/corpus stay as they are). A crash, leak, timeout or out-of-memory
# stops the target with status 1 and leaves the input as build/fuzz/<target>-*;
# with --keep-going the target starts again for the rest of its time, and
# every finding stays in build/fuzz/findings/<target>/. Each target's
# executions, coverage, peak memory and findings go to
# build/fuzz/<target>.summary.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

all_targets=(gds_reader port_metadata netlist_yaml netlist_json schematic_flatten rdb_filter toml_config
             lvs_run short_check lyrdb_writer config_walk cli_args)
jobs=1
keep_going=0
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs=$2; shift 2 ;;
    --keep-going) keep_going=1; shift ;;
    *) break ;;
  esac
done
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

# clang and its runtime with libFuzzer come from Debian, only for this build.
need=()
command -v clang++ >/dev/null || need+=(clang)
dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed" || need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLOVER_BUILD_FUZZERS=ON -DPLOVER_BUILD_MODULE=OFF -DPLOVER_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${PLOVER_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Limits every input must keep: a hostile input may be refused, never allowed
# to take more memory or time than this.
rss_limit_mb=2560
timeout_s=20

# The coverage counters are shared by all threads: two threads of a target
# on two cores fight over their cache lines and run many times slower than
# one (a 2 s input took 20 s). Each target runs on one core of those this
# script may use, its threads taking turns; parallel jobs take one core each.
cpus=()
if command -v taskset >/dev/null; then
  allowed=$(taskset -pc $$ 2>/dev/null | sed 's/.*: *//') || allowed=""
  for range in ${allowed//,/ }; do
    first=${range%-*} last=${range#*-}
    for ((cpu = first; cpu <= last; cpu++)); do cpus+=("$cpu"); done
  done
fi
[ "$jobs" -ge 1 ] || jobs=1
[ ${#cpus[@]} -eq 0 ] || [ "$jobs" -le ${#cpus[@]} ] || jobs=${#cpus[@]}

# Runs one target for its time on one core (empty: unpinned); status 1 when
# it found anything.
run_target() {
  local target=$1 cpu=$2
  local pin=() corpus="$build/corpus/$target" log="$build/$target.log"
  [ -z "$cpu" ] || pin=(taskset -c "$cpu")
  mkdir -p "$corpus"
  : >"$log"
  local start=$SECONDS findings=0 executions=0 peak_rss=0 run=0
  while true; do
    local left=$((seconds - (SECONDS - start)))
    [ "$run" -eq 0 ] || [ "$left" -ge 10 ] || break
    [ "$left" -ge 1 ] || left=1
    run=$((run + 1))
    local run_log="$build/$target.run.log" failed=0
    # Absolute paths: a target may work in a folder of its own.
    "${pin[@]}" "$build/fuzz/fuzz_$target" "$here/$corpus" "$here/fuzz/corpus/$target" \
        -dict="$here/fuzz/dict/$target.dict" -max_total_time="$left" -rss_limit_mb="$rss_limit_mb" \
        -timeout="$timeout_s" -max_len=65536 -print_final_stats=1 -artifact_prefix="$here/$build/$target-" \
        >"$run_log" 2>&1 || failed=1
    cat "$run_log" >>"$log"
    local units
    units=$(grep -E "^stat::number_of_executed_units" "$run_log" | tail -n 1 | sed 's/.*: *//')
    [ -n "$units" ] || units=$(grep -oE "^#[0-9]+" "$run_log" | tail -n 1 | tr -d '#')
    executions=$((executions + ${units:-0}))
    local rss
    rss=$(grep -oE "rss: [0-9]+Mb" "$run_log" | sed 's/[^0-9]//g' | sort -n | tail -n 1)
    [ "${rss:-0}" -le "$peak_rss" ] || peak_rss=$rss
    if [ "$failed" -eq 1 ]; then
      findings=$((findings + 1))
      echo "!! $target found a fault; the input is at $build/$target-*" >&2
      grep -E "^==[0-9]+==ERROR|^SUMMARY|runtime error|Test unit written" "$run_log" | head -n 5 >&2 || true
      [ "$keep_going" -eq 1 ] || { tail -n 60 "$run_log" >&2; break; }
      mkdir -p "$build/findings/$target"
      for artifact in "$build/$target"-*; do
        [ -f "$artifact" ] && mv "$artifact" "$build/findings/$target/"
      done
    else
      [ "$keep_going" -eq 1 ] || break
    fi
  done
  local cov
  cov=$(grep -E "cov: [0-9]+" "$log" | tail -n 1 | grep -oE "cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[^ ]+" || true)
  printf '%s: %s s, %s executions, %s, peak rss %s MB, %s finding(s)\n' \
    "$target" "$((SECONDS - start))" "$executions" "${cov:-no coverage line}" "$peak_rss" "$findings" \
    | tee "$build/$target.summary"
  [ "$findings" -eq 0 ]
}

status=0
if [ "$jobs" -eq 1 ]; then
  for target in "${targets[@]}"; do
    echo "== $target: ${seconds}s"
    run_target "$target" "${cpus[0]:-}" || status=1
  done
else
  # Job j takes targets j, j + jobs, ... on its own core.
  pids=()
  for ((j = 0; j < jobs; j++)); do
    (
      job_status=0
      for ((t = j; t < ${#targets[@]}; t += jobs)); do
        echo "== ${targets[t]}: ${seconds}s"
        run_target "${targets[t]}" "${cpus[j]:-}" || job_status=1
      done
      exit "$job_status"
    ) &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
fi
exit "$status"
