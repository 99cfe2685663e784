// Reading a 730-day hourly chart body (the forex download) into the bar table.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "morvik/net/chart_parser.h"

namespace {

// One hour in seconds; it steps the timestamps and is the bar interval passed to shape_intraday.
constexpr std::int64_t HOUR = 3600;

// About 17,500 hourly EURUSD=X bars over two years, shaped like Yahoo's answer: every hour of every
// day, London time zone, one trading period per day, a few null hours.
std::string synthetic_hourly_body() {
    const std::int64_t first = 1661126400;  // 2022-08-22 00:00 UTC, a Monday
    // A fixed seed, so every run parses the same body and the timings stay comparable.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(-0.0008, 0.0008);
    std::string timestamps;
    std::string open;
    std::string high;
    std::string low;
    std::string close;
    std::string volume;
    std::string periods;
    double price = 1.0;
    char number[64];
    // Appends one value to a comma-separated column, writing the literal null for a missing hour
    // so that every array keeps one entry per timestamp.
    const auto add = [&](std::string& column, double value, bool null) {
        if (!column.empty()) {
            column += ',';
        }
        if (null) {
            column += "null";
        } else {
            // Rounding through float and printing 17 significant digits gives each number the long
            // decimal tail of a single-precision value widened to double.
            std::snprintf(number, sizeof number, "%.17g", static_cast<double>(static_cast<float>(value)));
            column += number;
        }
    };
    std::size_t bars = 0;
    for (std::int64_t day = 0; day < 730; ++day) {
        const std::int64_t day_start = first + day * 24 * HOUR;
        // One trading period per day, as a one-element array whose end lies 60 seconds before the
        // next day starts.
        periods += std::string(periods.empty() ? "" : ",") +
                   "[{\"timezone\":\"BST\",\"start\":" + std::to_string(day_start) +
                   ",\"end\":" + std::to_string(day_start + 24 * HOUR - 60) + ",\"gmtoffset\":3600}]";
        for (std::int64_t hour = 0; hour < 24; ++hour) {
            // Every 997th bar from bar 3 on (3, 1000, 1997, ...) is null in all price and volume
            // columns; over the 17,520 bars that makes 18 null hours.
            const bool null = (bars % 997) == 3;
            const double o = price;
            price += step(random);
            const double c = price;
            // High and low sit 0.0003 outside the open-close range, so each non-null bar is valid
            // OHLC.
            const double h = std::max(o, c) + 0.0003;
            const double l = std::min(o, c) - 0.0003;
            timestamps +=
                std::string(timestamps.empty() ? "" : ",") + std::to_string(day_start + hour * HOUR);
            add(open, o, null);
            add(high, h, null);
            add(low, l, null);
            add(close, c, null);
            volume += std::string(volume.empty() ? "" : ",") + (null ? "null" : "0");
            ++bars;
        }
    }
    // Volume is written between high and low, so the quote keys are not in the order the columns
    // were built.
    return R"({"chart":{"result":[{"meta":{"currency":"USD","symbol":"EURUSD=X","exchangeName":"CCY",)"
           R"("instrumentType":"CURRENCY","gmtoffset":3600,"timezone":"BST","exchangeTimezoneName":"Europe/London",)"
           R"("dataGranularity":"1h","range":"730d","tradingPeriods":[)" +
           periods + R"(]},"timestamp":[)" + timestamps + R"(],"indicators":{"quote":[{"open":[)" + open +
           R"(],"high":[)" + high + R"(],"volume":[)" + volume + R"(],"low":[)" + low + R"(],"close":[)" +
           close + R"(]}]}}],"error":null}})";
}

void BM_ParseHourly730Days(benchmark::State& state) {
    const std::string body = synthetic_hourly_body();
    // One day past the 730 generated days, so every bar lies before now.
    const std::int64_t now = 1661126400 + 731 * 24 * HOUR;
    std::size_t rows = 0;
    // Each iteration times the reading and the shaping together; the body is built once, outside
    // the timed loop.
    for (auto _ : state) {
        const morvik::FetchedBars bars =
            morvik::net::shape_intraday(morvik::net::read_chart(body), HOUR, now);
        rows = bars.time.size();
        benchmark::DoNotOptimize(bars.time.data());
    }
    // The row count of the last iteration, reported alongside the timing.
    state.counters["bars"] = static_cast<double>(rows);
    state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(BM_ParseHourly730Days)->Unit(benchmark::kMillisecond);

// The JSON reading alone, to tell it from the shaping.
void BM_ReadHourly730Days(benchmark::State& state) {
    const std::string body = synthetic_hourly_body();
    for (auto _ : state) {
        const morvik::net::RawChart chart = morvik::net::read_chart(body);
        benchmark::DoNotOptimize(chart.timestamp.data());
    }
}
BENCHMARK(BM_ReadHourly730Days)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
