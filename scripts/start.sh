#!/usr/bin/env bash
# Builds Sorvane and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/jobs.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DSORVANE_BENCHMARKS=OFF
cmake --build build/release -j "$JOBS"
exec build/release/main/sorvane
