# Sourced by the scripts: which Python the project installs into and runs.
#
# The interpreter on PATH (python3) is used as it is when it accepts
# packages: inside an active virtual environment, or an interpreter that is
# not marked externally managed (PEP 668), such as a pyenv or conda one. A
# distribution's own interpreter (Debian's /usr/bin/python3) refuses pip
# installs, so then the project keeps its own environment in .venv.

project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
project_venv="$project_root/.venv"

# Prints the path of the project's Python (which may not exist yet).
project_python() {
  local base
  base=$(command -v python3) || { echo "python3 not found" >&2; return 1; }
  if "$base" -c '
import os, sys, sysconfig
in_venv = sys.prefix != sys.base_prefix
managed = os.path.exists(os.path.join(sysconfig.get_path("stdlib"), "EXTERNALLY-MANAGED"))
sys.exit(0 if in_venv or not managed else 1)'; then
    echo "$base"
  else
    echo "$project_venv/bin/python"
  fi
}
