# shellcheck shell=bash
# Sourced by the scripts and stages that need programs from scripts/install-deps.sh:
#   require_tools WHO TOOL...
# ends the script with one line naming the first TOOL that is not on the PATH (or, for a path,
# not executable).
require_tools() {
    local who=$1 tool
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null ||
            { echo "$who: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
    done
}
