#!/usr/bin/env bash
# Times start-up to the visible main window against a bare Qt Widgets window on the same
# X display (Xvfb when there is none). Prints the median of each and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --with-display
cmake --preset ci >/dev/null
cmake --build --preset ci --target vantri-data-tool bare_window >/dev/null

runs="${RUNS:-15}"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

# A settings folder with a language and the current consent, so the main window opens at once.
config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/Morvik"
printf '{\n  "locale": "ja",\n  "terms_consent_version": "2026-08-07"\n}' >"$config/Morvik/settings.json"

median_ms() {
    local times=()
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        XDG_CONFIG_HOME="$config" MORVIK_EXIT_WHEN_SHOWN=1 "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        times+=($(( (end - start) / 1000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'
}

"build/ci/benchmarks/bare_window"  # warm the caches
app=$(median_ms build/ci/src/vantri-data-tool)
bare=$(median_ms build/ci/benchmarks/bare_window)
label=$(median_ms build/ci/benchmarks/bare_window --label)
echo "start-up to visible window, median of $runs runs"
echo "  vantri-data-tool:                 ${app} ms"
echo "  bare Qt window:                   ${bare} ms"
echo "  bare Qt window with one label:    ${label} ms"
awk -v a="$app" -v b="$bare" -v l="$label" \
    'BEGIN {printf "  ratio to the bare window: %.2fx, to the window with a label: %.2fx\n", a / b, a / l}'
