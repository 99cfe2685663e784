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

# One run's wall time in microseconds.
run_us() {
    local start end
    start=$(date +%s%N)
    XDG_CONFIG_HOME="$config" MORVIK_EXIT_WHEN_SHOWN=1 "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 ))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

app_bin=build/ci/src/vantri-data-tool
bare_bin=build/ci/benchmarks/bare_window
run_us "$bare_bin" >/dev/null  # warm the caches
run_us "$app_bin" >/dev/null
# The three take turns, so that a change in the machine's speed affects them alike.
app_times=() bare_times=() label_times=() ratios=()
for _ in $(seq "$runs"); do
    a=$(run_us "$app_bin")
    b=$(run_us "$bare_bin")
    l=$(run_us "$bare_bin" --label)
    app_times+=("$a") bare_times+=("$b") label_times+=("$l")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.4f", a / b}')")
done
ms() { awk -v us="$1" 'BEGIN {printf "%.1f", us / 1000}'; }
app=$(printf '%s\n' "${app_times[@]}" | median)
bare=$(printf '%s\n' "${bare_times[@]}" | median)
label=$(printf '%s\n' "${label_times[@]}" | median)
ratio=$(printf '%s\n' "${ratios[@]}" | median)
echo "start-up to visible window, median of $runs runs taken in turn"
echo "  vantri-data-tool:                 $(ms "$app") ms"
echo "  bare Qt window:                   $(ms "$bare") ms"
echo "  bare Qt window with one label:    $(ms "$label") ms"
echo "  ratio to the bare window (median of the run-by-run ratios): ${ratio}x"
