#pragma once

// A market-data client for tests: answers canned bars or throws, and records every call.

#include <chrono>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "morvik/market_data.h"

namespace morvik::testing {

class FakeMarketData final : public MarketDataClient {
public:
    struct Call {
        std::string ticker;
        MarketDataQuery query;
    };

    FakeMarketData() = default;
    explicit FakeMarketData(FetchedBars bars) : bars_(std::move(bars)) {}

    // Every later call throws `error`, which the caller should see unchanged.
    template <typename Error>
    static FakeMarketData throwing(Error error) {
        FakeMarketData fake;
        fake.error_ = std::make_exception_ptr(std::move(error));
        return fake;
    }

    FakeMarketData(const FakeMarketData& other)
        : bars_(other.bars_), error_(other.error_), calls_(other.calls()) {}
    FakeMarketData& operator=(const FakeMarketData&) = delete;

    [[nodiscard]] FetchedBars download(const std::string& ticker,
                                       const MarketDataQuery& query) const override {
        {
            const std::lock_guard lock(mutex_);
            calls_.push_back(Call{ticker, query});
        }
        if (error_) {
            std::rethrow_exception(error_);
        }
        return bars_;
    }

    [[nodiscard]] std::vector<Call> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    FetchedBars bars_;
    std::exception_ptr error_;
    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;
};

// One daily bar for `daily_bars`: the date and open, high, low, close, volume.
struct DailyBar {
    int year;
    unsigned month;
    unsigned day;
    double open;
    double high;
    double low;
    double close;
    std::int64_t volume = 0;
};

// Epoch seconds of midnight UTC on the given date, the key the service gives a daily bar.
inline std::int64_t day_key(int year, unsigned month, unsigned day) {
    const std::chrono::sys_days date{std::chrono::year{year} / std::chrono::month{month} /
                                     std::chrono::day{day}};
    return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

// Daily bars as the service delivers them; Adj Close equals Close unless `with_adj_close` is false.
inline FetchedBars daily_bars(std::initializer_list<DailyBar> rows, bool with_adj_close = true) {
    FetchedBars bars;
    bars.open.emplace();
    bars.high.emplace();
    bars.low.emplace();
    bars.close.emplace();
    bars.volume.emplace();
    for (const DailyBar& row : rows) {
        bars.time.push_back(day_key(row.year, row.month, row.day));
        bars.open->push_back(row.open);
        bars.high->push_back(row.high);
        bars.low->push_back(row.low);
        bars.close->push_back(row.close);
        bars.volume->push_back(row.volume);
    }
    if (with_adj_close) {
        bars.adj_close = bars.close;
    }
    return bars;
}

}  // namespace morvik::testing
