#!/usr/bin/env bash
# Installs what building and testing plover needs on a fresh Debian machine:
# the C++ libraries as Debian -dev packages, the Python headers and venv
# module, Chromium and its driver (the HTML report's tests open it headless),
# then the Python test tools into the project's Python (see
# project_python.sh: an active virtual environment or an interpreter that
# accepts installs, else a .venv made here). Safe to run again: it skips
# what is already present.
set -euo pipefail

debian_packages=(
  build-essential cmake ninja-build pkg-config
  libyaml-dev nlohmann-json3-dev libcli11-dev libtomlplusplus-dev
  libtsl-ordered-map-dev libpolyclipping-dev libpcre2-dev libgtest-dev
  libtbb-dev      # the parallel stages' task arena and algorithms
  libabsl-dev     # flat hash maps for the large lookup tables
  python3-dev python3-venv
  chromium chromium-driver
  nodejs  # runs pyright, for the typing tests
)

missing=()
for pkg in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

source "$(dirname "${BASH_SOURCE[0]}")/project_python.sh"
python=$(project_python)
if [ "$python" = "$project_venv/bin/python" ] && [ ! -x "$python" ]; then
  echo "python3 is externally managed: making the project environment $project_venv" >&2
  python3 -m venv "$project_venv"
fi
"$python" -m pip install -q --disable-pip-version-check -r "$project_root/requirements-test.txt"
