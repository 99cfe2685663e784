#!/usr/bin/env bash
# Builds the release configuration and prints the benchmark figures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset ci >/dev/null
cmake --build --preset ci --target bench_pipeline bench_chart_parse
build/ci/benchmarks/bench_pipeline
build/ci/benchmarks/bench_chart_parse
