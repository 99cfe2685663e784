#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: once as a warnings-as-errors release
# build, once under AddressSanitizer and UBSan. Also checks the formatting of src/ and tests/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

echo "== formatting"
find src tests benchmarks -name '*.cpp' -o -name '*.h' | sort | xargs clang-format --dry-run --Werror

jobs="$(nproc)"
for preset in ci asan; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset tests"
    ctest --preset "$preset" -j "$jobs"
done
