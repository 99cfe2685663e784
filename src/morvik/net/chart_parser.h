#pragma once

// Reading chart API bodies into bar tables. No HTTP here: the client hands over the body it received.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvik/market_data.h"

namespace morvik::net {

// The body is not the chart JSON this program understands (HTML, truncated, wrong shape, ...).
class ChartFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `chart.error` of a body: Yahoo's own code ("Not Found", "Bad Request", ...) and description.
struct ChartError {
    std::string code;
    std::string description;
};

// The parts of a chart body that the bar tables are built from, as delivered.
struct RawChart {
    std::optional<ChartError> error;  // chart.error when not null
    bool has_result = false;          // chart.result holds an element
    std::string time_zone;            // meta.exchangeTimezoneName; empty when missing
    std::optional<std::int64_t> gmt_offset;
    // meta.tradingPeriods: the regular session of each day as [start, end) epoch seconds.
    std::vector<std::pair<std::int64_t, std::int64_t>> trading_periods;
    std::vector<std::int64_t> timestamp;  // bar start instants, epoch seconds
    // Quote columns in bar order; absent when the body has no such array. Null prices are NaN,
    // null volumes 0; Infinity and NaN tokens are read as the non-finite values they name.
    std::optional<std::vector<double>> open;
    std::optional<std::vector<double>> high;
    std::optional<std::vector<double>> low;
    std::optional<std::vector<double>> close;
    std::optional<std::vector<double>> adj_close;
    std::optional<std::vector<std::int64_t>> volume;
};

// Reads a chart body. Throws ChartFormatError when it is not the expected JSON. Accepts the
// non-standard Infinity, -Infinity and NaN tokens as numbers.
RawChart read_chart(std::string_view body);

// Daily bars whose exchange-local date lies in [start, end): keys are midnight UTC of that date.
// Applies the session-stamp repair (22:00/23:00 belongs to the next day), keeps Yahoo's live bar
// in place of the day's earlier row, drops later duplicates and rows that are all null or zero,
// and sorts by date. Adj Close falls back to a copy of Close.
FetchedBars shape_daily(const RawChart& chart, std::chrono::sys_days start,
                        std::optional<std::chrono::sys_days> end);

// Intraday bars keyed by their start instant (epoch seconds, UTC). Drops bars at or after `now`,
// bars outside the day's regular session, merges a live bar shorter than `interval_seconds` into
// the bar before it, drops duplicates and all-null-or-zero rows, and sorts by time. Adj Close is
// Close.
FetchedBars shape_intraday(const RawChart& chart, std::int64_t interval_seconds, std::int64_t now);

// Maps UTC instants to the exchange's wall-clock seconds from a zone's transitions, without a
// time-zone lookup per bar. Fastest for ascending instants; any order gives exact results.
class ExchangeClock {
public:
    // `zone` is an IANA name; when unknown, the fixed `fallback_offset` (or UTC) is used.
    // [from, to] is the span of instants that will be asked for; others stay exact but slower.
    ExchangeClock(std::string_view zone, std::optional<std::int64_t> fallback_offset, std::int64_t from,
                  std::int64_t to);

    // Seconds since 1970-01-01 00:00 on the exchange's wall clock at UTC instant `utc`.
    [[nodiscard]] std::int64_t local_seconds(std::int64_t utc);

private:
    std::int64_t offset_at(std::int64_t utc);

    std::string zone_;
    std::int64_t fixed_offset_ = 0;
    bool use_zone_ = false;
    std::int64_t from_ = 0;
    std::int64_t to_ = 0;
    std::int64_t initial_offset_ = 0;
    std::vector<std::int64_t> change_at_;
    std::vector<std::int64_t> offset_after_;
    std::size_t cursor_ = 0;
    std::int64_t last_utc_ = 0;
};

}  // namespace morvik::net
