#!/usr/bin/env bash
# Builds plover and runs every test: the C++ unit tests under ctest, then the
# Python tests against the installed package.
#   bash scripts/test.sh             the normal build, installed with pip
#   bash scripts/test.sh --sanitize  an ASan+UBSan build, tested in place
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
bash scripts/setup.sh
source scripts/project_python.sh
python=$(project_python)

jobs=$(nproc 2>/dev/null || echo 2)

if [ "${1:-}" = "--sanitize" ]; then
  build=build/asan
  cmake -S . -B "$build" -G Ninja -DPython_EXECUTABLE="$python" -DCMAKE_BUILD_TYPE=Debug -DPLOVER_SANITIZE=ON -DPLOVER_BUILD_TESTS=ON -DPLOVER_WERROR=ON >/dev/null
  cmake --build "$build" -j "$jobs"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # The C++ tests run with leak detection: a leak there is ours.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 ctest --test-dir "$build" --output-on-failure -j "$jobs"
  # The interpreter is not instrumented, so the runtime is preloaded into it;
  # libstdc++ comes along so that C++ exceptions thrown inside the module
  # unwind through the same runtime the sanitizer intercepts. The interpreter
  # keeps its own allocations alive at exit, so leaks are not reported here.
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)" PYTHONPATH="$here/$build:$here/python" PLOVER_SANITIZED=1 \
    "$python" -m pytest -q -p no:cacheprovider tests/python
  exit 0
fi

"$python" -m pip install -q --disable-pip-version-check --no-build-isolation --config-settings=cmake.define.PLOVER_WERROR=ON "$here"
build=build/cpp-tests
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOVER_BUILD_TESTS=ON -DPLOVER_BUILD_MODULE=OFF -DPLOVER_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
# Run from outside the source tree so that the installed package is tested.
# Tests that hand C++-only output to independent readers run this binary.
export PLOVER_TESTS_BINARY="$here/$build/plover_tests"
cd "$here/tests" && "$python" -m pytest -q -p no:cacheprovider python
