#pragma once

// Stand-ins for the outside world of the main window: market data, folder chooser, message boxes
// and sounds, all recording what the window asked of them.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "morvik/app/services.h"
#include "morvik/market_data.h"

namespace morvik::testing {

// Midnight UTC of a calendar date, as the service keys daily bars.
inline std::int64_t epoch_of(int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    const sys_days date =
        year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    return duration_cast<seconds>(date.time_since_epoch()).count();
}

// `count` consecutive daily bars from 2024-01-01 (or hourly bars when `step_seconds` is 3600),
// each a valid bar except the rows listed in `invalid_rows`, whose High lies below their Low.
inline FetchedBars make_bars(std::size_t count, const std::vector<std::size_t>& invalid_rows = {},
                             std::int64_t step_seconds = 86400) {
    FetchedBars bars;
    bars.open.emplace();
    bars.high.emplace();
    bars.low.emplace();
    bars.close.emplace();
    bars.adj_close.emplace();
    bars.volume.emplace();
    const std::int64_t start = epoch_of(2024, 1, 1);
    for (std::size_t i = 0; i < count; ++i) {
        const double base = 100.0 + static_cast<double>(i);
        bars.time.push_back(start + static_cast<std::int64_t>(i) * step_seconds);
        bars.open->push_back(base);
        bars.high->push_back(base + 2.0);
        bars.low->push_back(base - 2.0);
        bars.close->push_back(base + 1.0);
        bars.adj_close->push_back(base + 1.0);
        bars.volume->push_back(1000);
    }
    for (const std::size_t row : invalid_rows) {
        (*bars.high)[row] = (*bars.low)[row] - 1.0;
    }
    return bars;
}

// Answers every call with the same bars, or throws the given message; can hold a call until
// released so that a test acts while a download is still running. Records what it was asked.
class FakeMarketData : public MarketDataClient {
public:
    explicit FakeMarketData(FetchedBars bars) : bars_(std::move(bars)) {}

    static std::shared_ptr<FakeMarketData> failing(std::string message) {
        auto fake = std::make_shared<FakeMarketData>(FetchedBars{});
        fake->failure_ = std::move(message);
        return fake;
    }

    FetchedBars download(const std::string& ticker, const MarketDataQuery& query) const override {
        std::unique_lock lock(mutex_);
        tickers_.push_back(ticker);
        queries_.push_back(query);
        ++started_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !hold_; });
        if (failure_) {
            throw std::runtime_error(*failure_);
        }
        return bars_;
    }

    void hold() {
        const std::scoped_lock lock(mutex_);
        hold_ = true;
    }
    void release() {
        const std::scoped_lock lock(mutex_);
        hold_ = false;
        changed_.notify_all();
    }
    [[nodiscard]] int calls() const {
        const std::scoped_lock lock(mutex_);
        return started_;
    }
    [[nodiscard]] std::vector<std::string> tickers() const {
        const std::scoped_lock lock(mutex_);
        return tickers_;
    }
    [[nodiscard]] std::vector<MarketDataQuery> queries() const {
        const std::scoped_lock lock(mutex_);
        return queries_;
    }

private:
    FetchedBars bars_;
    std::optional<std::string> failure_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<std::string> tickers_;
    mutable std::vector<MarketDataQuery> queries_;
    mutable int started_ = 0;
    bool hold_ = false;
};

struct ShownMessage {
    MessageKind kind;
    QString title;
    QString text;
};

// Everything the window showed or played, and the folder the chooser will answer next.
struct ServiceRecorder {
    std::vector<ShownMessage> messages;
    std::vector<bool> sounds;
    std::vector<std::filesystem::path> chooser_starts;
    std::optional<std::filesystem::path> next_folder;
};

// Services wired to `recorder` (which must outlive the window).
inline Services make_services(std::shared_ptr<const MarketDataClient> market_data, ServiceRecorder& recorder,
                              std::filesystem::path settings_file, std::filesystem::path asset_base) {
    return Services{
        .market_data = std::move(market_data),
        .choose_folder =
            [&recorder](QWidget*, const std::filesystem::path& start) {
                recorder.chooser_starts.push_back(start);
                return recorder.next_folder;
            },
        .show_message =
            [&recorder](QWidget*, MessageKind kind, const QString& title, const QString& text) {
                recorder.messages.push_back({kind, title, text});
            },
        .play_sound = [&recorder](bool success) { recorder.sounds.push_back(success); },
        .settings_file = std::move(settings_file),
        .asset_base = std::move(asset_base),
    };
}

}  // namespace morvik::testing
