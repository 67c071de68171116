#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each for a given
# time against its seed corpus and dictionary:
#   bash scripts/fuzz.sh 30            every target for 30 seconds
#   bash scripts/fuzz.sh 600 gds_reader one target for ten minutes
# New interesting inputs go to build/fuzz/corpus/<target> (the seeds in
# fuzz/corpus stay as they are); a crash, leak, timeout or out-of-memory
# stops the run with status 1 and leaves the input as build/fuzz/<target>-*.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(gds_reader port_metadata netlist_yaml netlist_json schematic_flatten rdb_filter toml_config)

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
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Limits every input must keep: a hostile input may be refused, never allowed
# to take more memory or time than this.
rss_limit_mb=2560
timeout_s=20

# The coverage counters are shared by all threads: two threads of a target
# on two cores fight over their cache lines and run many times slower than
# one (a 2 s input took 20 s). Each target runs on one core, its threads
# taking turns.
pin=()
if command -v taskset >/dev/null; then
  cpu=$(taskset -pc $$ 2>/dev/null | sed 's/.*: *//; s/[-,].*//') || cpu=""
  [ -n "$cpu" ] && pin=(taskset -c "$cpu")
fi

status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target: ${seconds}s"
  if ! "${pin[@]}" "$build/fuzz/fuzz_$target" "$corpus" "fuzz/corpus/$target" \
      -dict="fuzz/dict/$target.dict" -max_total_time="$seconds" -rss_limit_mb="$rss_limit_mb" \
      -timeout="$timeout_s" -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/$target-" \
      >"$build/$target.log" 2>&1; then
    status=1
    echo "!! $target failed; the input is at $build/$target-*" >&2
    tail -n 60 "$build/$target.log" >&2
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|cov: " "$build/$target.log" | tail -n 3 || true
done
exit "$status"
