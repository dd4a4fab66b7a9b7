# shellcheck shell=bash
# Sourced by the build and test scripts: JOBS is how many parallel jobs a build or a test run
# may use, every core unless the caller says otherwise. Exported, so stages and the scripts
# they call share the one choice.
JOBS=${JOBS:-$(nproc)}
export JOBS
