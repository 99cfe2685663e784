#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morvik {

// Bars as the market-data service delivers them, before the pipeline shapes them.
// Keys are bar start instants in epoch seconds (UTC). Daily bars are keyed by their
// calendar date: midnight UTC of that date. A column the service did not deliver is
// absent; a missing price inside a column is NaN. Volume has no missing values.
struct FetchedBars {
    std::vector<std::int64_t> time;
    std::optional<std::vector<double>> open;
    std::optional<std::vector<double>> high;
    std::optional<std::vector<double>> low;
    std::optional<std::vector<double>> close;
    std::optional<std::vector<double>> adj_close;
    std::optional<std::vector<std::int64_t>> volume;

    [[nodiscard]] bool empty() const { return time.empty(); }
};

// Bars from `start` up to the exclusive `end` (up to the latest bar when absent).
struct DateRangeQuery {
    std::string start;               // "YYYY-MM-DD"
    std::optional<std::string> end;  // "YYYY-MM-DD", exclusive
    std::string interval;            // "1d"
};

// The latest `period` of bars, for example "730d" of "1h" bars.
struct PeriodQuery {
    std::string period;
    std::string interval;
};

using MarketDataQuery = std::variant<DateRangeQuery, PeriodQuery>;

// The one operation the pipeline needs from the market-data service: unadjusted bars of one
// ticker, in ascending time order, with Adj Close as a separate column where the service has it.
// A ticker or period with no data answers an empty table. Any other failure throws with a
// message for the user; the pipeline passes it on unchanged. Called from a worker thread.
class MarketDataClient {
public:
    virtual ~MarketDataClient() = default;
    [[nodiscard]] virtual FetchedBars download(const std::string& ticker,
                                               const MarketDataQuery& query) const = 0;
};

}  // namespace morvik
