#!/usr/bin/env bash
# Installs what building and testing plover needs on a fresh Debian machine:
# the C++ libraries as Debian -dev packages, then the Python test tools.
# Safe to run again: it skips what is already present.
set -euo pipefail

debian_packages=(
  build-essential cmake ninja-build pkg-config
  libyaml-dev nlohmann-json3-dev libcli11-dev libtomlplusplus-dev
  libtsl-ordered-map-dev libpolyclipping-dev libpcre2-dev libgtest-dev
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

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
python3 -m pip install -q --disable-pip-version-check -r "$here/requirements-test.txt"
