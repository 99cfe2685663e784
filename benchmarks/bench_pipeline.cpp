// Timings of the pipeline's heavy steps on realistic sizes:
//   BM_WriteCsv/...                 a 1,000,000-row daily table written as CSV
//   BM_AggregateFxIntradayToDaily   730 days of hourly forex bars rebuilt into daily bars
//   BM_ShapeValidateAndWriteCsv     1,000,000 fetched rows shaped, checked and written
// Run the Release build (`cmake --preset ci && cmake --build --preset ci --target bench_pipeline`).

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QTimeZone>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include "morvik/downloader/csv.h"
#include "morvik/downloader/forex.h"
#include "morvik/downloader/ohlc.h"
#include "morvik/downloader/shaping.h"
#include "morvik/market_data.h"
#include "morvik/models.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace {

using morvik::BarTable;
using morvik::Date;
using morvik::FetchedBars;

constexpr std::size_t MILLION_ROWS = 1'000'000;

// Peak resident memory of the process so far, in bytes; 0 where the system does not say.
double peak_memory_bytes() {
#if !defined(_WIN32)
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0) {
#if defined(__APPLE__)
        return static_cast<double>(usage.ru_maxrss);  // bytes on macOS
#else
        return static_cast<double>(usage.ru_maxrss) * 1024.0;  // kilobytes elsewhere
#endif
    }
#endif
    return 0.0;
}

// Counts the bytes handed to it and keeps none.
class CountingBuffer : public std::streambuf {
public:
    [[nodiscard]] std::int64_t count() const { return count_; }

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count_ += n;
        return n;
    }
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            ++count_;
        }
        return traits_type::not_eof(c);
    }

private:
    std::int64_t count_ = 0;
};

// Daily bars as the market-data service delivers them: a random walk whose prices went through
// single precision (154.3000030517578), the longest texts the writer meets in practice, with one
// missing low in a thousand.
BarTable make_daily_table(std::size_t rows) {
    std::mt19937_64 random(20240312);
    std::normal_distribution<double> step(0.0, 0.01);
    std::uniform_real_distribution<double> spread(0.0, 0.02);
    BarTable table;
    table.date.reserve(rows);
    table.adj_close.reserve(rows);
    table.close.reserve(rows);
    table.high.reserve(rows);
    table.low.reserve(rows);
    table.open.reserve(rows);
    table.volume.reserve(rows);
    const auto as_float = [](double x) { return static_cast<double>(static_cast<float>(x)); };
    const Date first{std::chrono::days{-200000}};
    double price = 150.0;
    for (std::size_t i = 0; i < rows; ++i) {
        const double open = price;
        price = std::max(1.0, price * (1.0 + step(random)));
        const double high = std::max(open, price) * (1.0 + spread(random));
        const double low = std::min(open, price) * (1.0 - spread(random));
        table.date.push_back(first + std::chrono::days{static_cast<std::chrono::days::rep>(i)});
        table.adj_close.push_back(as_float(price * 0.97));
        table.close.push_back(as_float(price));
        table.high.push_back(as_float(high));
        table.low.push_back(i % 1000 == 999 ? std::numeric_limits<double>::quiet_NaN() : as_float(low));
        table.open.push_back(as_float(open));
        table.volume.push_back(static_cast<std::int64_t>(random() % 50'000'000));
    }
    return table;
}

const BarTable& million_row_table() {
    static const BarTable table = make_daily_table(MILLION_ROWS);
    return table;
}

void BM_WriteCsv_DiscardingStream(benchmark::State& state) {
    const BarTable& table = million_row_table();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        CountingBuffer sink;
        std::ostream out(&sink);
        morvik::write_csv(table, out);
        bytes = sink.count();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(table.size()));
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["rows"] = static_cast<double>(table.size());
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.counters["peak_rss_bytes"] = peak_memory_bytes();
}
BENCHMARK(BM_WriteCsv_DiscardingStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteCsv_File(benchmark::State& state) {
    const BarTable& table = million_row_table();
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "morvik_bench_write_csv.csv";
    for (auto _ : state) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        morvik::write_csv(table, out);
        out.close();
    }
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(table.size()));
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteCsv_File)->Unit(benchmark::kMillisecond)->UseRealTime();

// Hourly bars of the 730 days up to the end of 2024: either only while the market is open, from
// Sunday 17:00 to Friday 17:00 New York time (about 12,500 bars), or every hour (17,520 bars).
FetchedBars make_hourly_forex(std::int64_t days, bool trading_hours_only) {
    const QTimeZone new_york("America/New_York");
    const std::int64_t last =
        QDateTime(QDate(2024, 12, 31), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    const std::int64_t first = last - days * 86400;
    std::mt19937_64 random(7);
    std::normal_distribution<double> step(0.0, 0.001);
    FetchedBars bars;
    std::vector<double> open;
    std::vector<double> high;
    std::vector<double> low;
    std::vector<double> close;
    std::vector<std::int64_t> volume;
    double price = 145.0;
    for (std::int64_t t = first; t < last; t += 3600) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc()).toTimeZone(new_york);
        const int weekday = local.date().dayOfWeek();  // Monday 1 ... Sunday 7
        const int hour = local.time().hour();
        const bool open_now =
            (weekday >= 1 && weekday <= 4) || (weekday == 5 && hour < 17) || (weekday == 7 && hour >= 17);
        if (trading_hours_only && !open_now) {
            continue;
        }
        const double o = price;
        price *= 1.0 + step(random);
        bars.time.push_back(t);
        open.push_back(o);
        close.push_back(price);
        high.push_back(std::max(o, price) + 0.01);
        low.push_back(std::min(o, price) - 0.01);
        volume.push_back(0);
    }
    bars.open = std::move(open);
    bars.high = std::move(high);
    bars.low = std::move(low);
    bars.close = std::move(close);
    bars.adj_close = bars.close;
    bars.volume = std::move(volume);
    return bars;
}

void BM_AggregateFxIntradayToDaily(benchmark::State& state) {
    const FetchedBars hourly = make_hourly_forex(730, state.range(0) == 0);
    const Date start{std::chrono::days{0}};
    std::size_t days = 0;
    for (auto _ : state) {
        const BarTable daily = morvik::aggregate_fx_intraday_to_daily(hourly, start, std::nullopt);
        days = daily.size();
        benchmark::DoNotOptimize(days);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(hourly.time.size()));
    state.counters["hourly_bars"] = static_cast<double>(hourly.time.size());
    state.counters["daily_bars"] = static_cast<double>(days);
}
// Argument 0: trading hours only; 1: every hour of the 730 days.
BENCHMARK(BM_AggregateFxIntradayToDaily)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The whole shaping of one large download: 1,000,000 fetched daily rows through
// format_for_web_chart, filter_daily_date_range, ohlc_export_options and write_csv, with the time
// of each step as a counter (milliseconds per run) and the process's peak memory.
FetchedBars make_fetched_daily(std::size_t rows) {
    const BarTable bars = make_daily_table(rows);
    FetchedBars fetched;
    fetched.time.reserve(rows);
    for (const Date date : bars.date) {
        fetched.time.push_back(std::int64_t{date.time_since_epoch().count()} * 86400);
    }
    std::vector<double> high = bars.high;
    std::vector<double> close = bars.close;
    for (std::size_t i = 0; i < rows; i += 9973) {
        high[i] = bars.low[i] - 1.0;  // a bar the chart cannot draw, now and then
    }
    for (std::size_t i = 5; i < rows; i += 20011) {
        close[i] = std::numeric_limits<double>::quiet_NaN();  // a day without a close
    }
    fetched.open = bars.open;
    fetched.high = std::move(high);
    fetched.low = bars.low;
    fetched.close = std::move(close);
    fetched.adj_close = bars.adj_close;
    fetched.volume = bars.volume;
    return fetched;
}

void BM_ShapeValidateAndWriteCsv(benchmark::State& state) {
    const FetchedBars fetched = make_fetched_daily(MILLION_ROWS);
    const Date start{std::chrono::days{-200000}};
    using Clock = std::chrono::steady_clock;
    const auto ms_since = [](Clock::time_point from) {
        return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
    };
    double shape_ms = 0;
    double filter_ms = 0;
    double validity_ms = 0;
    double write_ms = 0;
    std::int64_t bytes = 0;
    std::size_t invalid = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        const BarTable shaped = morvik::format_for_web_chart(fetched);
        shape_ms += ms_since(t);
        t = Clock::now();
        const BarTable table = morvik::filter_daily_date_range(shaped, start, std::nullopt);
        filter_ms += ms_since(t);
        t = Clock::now();
        const morvik::OhlcExportOptions options = morvik::ohlc_export_options(table);
        validity_ms += ms_since(t);
        t = Clock::now();
        CountingBuffer sink;
        std::ostream out(&sink);
        morvik::write_csv(table, out);
        write_ms += ms_since(t);
        bytes = sink.count();
        invalid = options.invalid_count;
        benchmark::DoNotOptimize(bytes);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fetched.time.size()));
    state.counters["shape_ms"] = shape_ms / runs;
    state.counters["filter_ms"] = filter_ms / runs;
    state.counters["validity_ms"] = validity_ms / runs;
    state.counters["write_ms"] = write_ms / runs;
    state.counters["invalid_rows"] = static_cast<double>(invalid);
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.counters["peak_rss_bytes"] = peak_memory_bytes();
}
BENCHMARK(BM_ShapeValidateAndWriteCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
