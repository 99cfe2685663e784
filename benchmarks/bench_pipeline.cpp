// placeholder: not written yet
#include <benchmark/benchmark.h>
BENCHMARK_MAIN();
