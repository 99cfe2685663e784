/*
 * Rebuilds daily OHLC bars for currency pairs from hourly bars. Each bar's start time in seconds
 * since the epoch is shifted by seven hours and mapped to a New York calendar day through an
 * OffsetTable built once over the span of shifted instants, so daylight-saving changes are
 * honoured without a zone conversion per row. Rows are then walked grouped by that day, in place
 * when already ordered and otherwise through a stable index sort, keeping the first present open,
 * highest high, lowest low and last present close. Days still missing a price or outside start to
 * end are dropped; Adj Close copies Close and Volume is zero.
 */
#include "morvik/downloader/forex.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "morvik/errors.h"

namespace morvik {
namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;
// A forex day closes at 17:00 New York time, seven hours before midnight.
constexpr std::int64_t CLOSE_SHIFT_SECONDS = 7 * 3600;

const char* const NY_ZONE_ID = "America/New_York";

// Integer division truncates toward zero; this rounds down instead, so an instant before the epoch
// gets the earlier day: floor_div(-1, 86400) is -1, not 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// The zone's UTC offset over one span of instants: the offset at the start plus every change
// inside, so each instant is mapped with a lookup in a handful of entries instead of a full
// time-zone conversion.
class OffsetTable {
public:
    // A transition exactly at `first` is skipped because initial_offset_ already holds the offset
    // at that instant; the sort keeps upper_bound valid whatever order transitions() returns.
    OffsetTable(const QTimeZone& zone, std::int64_t first, std::int64_t last) {
        const QDateTime from = QDateTime::fromSecsSinceEpoch(first, QTimeZone::utc());
        const QDateTime to = QDateTime::fromSecsSinceEpoch(last, QTimeZone::utc());
        initial_offset_ = zone.offsetFromUtc(from);
        for (const QTimeZone::OffsetData& change : zone.transitions(from, to)) {
            const std::int64_t at = change.atUtc.toSecsSinceEpoch();
            if (at > first) {
                changes_.push_back({at, change.offsetFromUtc});
            }
        }
        std::sort(changes_.begin(), changes_.end(),
                  [](const Change& a, const Change& b) { return a.at_utc < b.at_utc; });
    }

    // Picks the last change at or before `instant`. With changes at 100 and 200, offset_at(150)
    // gives the first one's offset, offset_at(200) the second's, and offset_at(50) the initial
    // offset.
    [[nodiscard]] std::int64_t offset_at(std::int64_t instant) const {
        const auto next = std::upper_bound(changes_.begin(), changes_.end(), instant,
                                           [](std::int64_t t, const Change& c) { return t < c.at_utc; });
        return next == changes_.begin() ? initial_offset_ : std::prev(next)->offset;
    }

private:
    struct Change {
        std::int64_t at_utc;
        std::int64_t offset;
    };
    std::int64_t initial_offset_ = 0;
    std::vector<Change> changes_;
};

// An absent column passes; only present ones must match the length of time.
void check_lengths(const FetchedBars& hourly) {
    const std::size_t rows = hourly.time.size();
    const auto fits = [rows](const auto& column) { return !column || column->size() == rows; };
    if (!fits(hourly.open) || !fits(hourly.high) || !fits(hourly.low) || !fits(hourly.close) ||
        !fits(hourly.adj_close) || !fits(hourly.volume)) {
        throw std::invalid_argument("FetchedBars columns differ in length");
    }
}

struct DayBar {
    double open = std::numeric_limits<double>::quiet_NaN();
    double high = std::numeric_limits<double>::quiet_NaN();
    double low = std::numeric_limits<double>::quiet_NaN();
    double close = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace

BarTable aggregate_fx_intraday_to_daily(const FetchedBars& hourly, Date start,
                                        const std::optional<Date>& end) {
    // Collects every missing price column, so one error names them all, such as "Open, Close"; Adj
    // Close and Volume are not needed.
    std::string missing;
    const auto note_missing = [&missing](const auto& column, const char* name) {
        if (!column) {
            if (!missing.empty()) {
                missing += ", ";
            }
            missing += name;
        }
    };
    note_missing(hourly.open, "Open");
    note_missing(hourly.high, "High");
    note_missing(hourly.low, "Low");
    note_missing(hourly.close, "Close");
    if (!missing.empty()) {
        throw ProcessingError("為替の日足集計に必要な列がありません: " + missing);
    }
    check_lengths(hourly);

    const std::size_t rows = hourly.time.size();
    std::vector<std::int64_t> trading_day(rows);
    if (rows != 0) {
        // The zone is looked up only when there are rows, so empty input reaches the no-data error
        // below instead.
        const QTimeZone zone{QByteArray(NY_ZONE_ID)};
        if (!zone.isValid()) {
            throw ProcessingError(std::string("タイムゾーン ") + NY_ZONE_ID +
                                  " の情報が見つからないため、為替の日足を作成できません。");
        }
        const auto [lowest, highest] = std::minmax_element(hourly.time.begin(), hourly.time.end());
        // The table spans exactly the shifted instants looked up in the loop.
        const OffsetTable offsets(zone, *lowest + CLOSE_SHIFT_SECONDS, *highest + CLOSE_SHIFT_SECONDS);
        for (std::size_t i = 0; i < rows; ++i) {
            const std::int64_t shifted = hourly.time[i] + CLOSE_SHIFT_SECONDS;
            // A bar at 22:00 UTC on January 2 in winter (offset -5 h) shifts to 05:00 UTC January
            // 3, which is 00:00 local, so it counts toward January 3; a bar at 21:00 UTC lands at
            // 23:00 local on January 2.
            trading_day[i] = floor_div(shifted + offsets.offset_at(shifted), SECONDS_PER_DAY);
        }
    }

    // Rows normally arrive in time order; otherwise visit them by day, keeping row order within a day.
    std::vector<std::size_t> order;
    const bool in_day_order = std::is_sorted(trading_day.begin(), trading_day.end());
    if (!in_day_order) {
        order.resize(rows);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&trading_day](std::size_t a, std::size_t b) {
            return trading_day[a] < trading_day[b];
        });
    }

    const std::vector<double>& open = *hourly.open;
    const std::vector<double>& high = *hourly.high;
    const std::vector<double>& low = *hourly.low;
    const std::vector<double>& close = *hourly.close;
    // Date counts days since the epoch, the unit of trading_day, so the bounds compare directly;
    // with no end there is no upper bound.
    const std::int64_t first_day = start.time_since_epoch().count();
    const std::int64_t last_day =
        end ? end->time_since_epoch().count() : std::numeric_limits<std::int64_t>::max();

    BarTable daily;
    // A day whose open, high, low or close stayed NaN through all its rows is not written.
    const auto add_day = [&](std::int64_t day, const DayBar& bar) {
        if (std::isnan(bar.open) || std::isnan(bar.high) || std::isnan(bar.low) || std::isnan(bar.close)) {
            return;
        }
        if (day < first_day || day > last_day) {
            return;
        }
        daily.date.push_back(Date{std::chrono::days{static_cast<std::chrono::days::rep>(day)}});
        // Adj Close is the close itself, and Volume is written as 0 for every day.
        daily.adj_close.push_back(bar.close);
        daily.close.push_back(bar.close);
        daily.high.push_back(bar.high);
        daily.low.push_back(bar.low);
        daily.open.push_back(bar.open);
        daily.volume.push_back(0);
    };

    DayBar bar;
    for (std::size_t k = 0; k < rows; ++k) {
        const std::size_t i = in_day_order ? k : order[k];
        // A day ends when the next visited row belongs to another day; its bar is written and
        // reset to all NaN.
        if (k != 0) {
            const std::size_t previous = in_day_order ? k - 1 : order[k - 1];
            if (trading_day[i] != trading_day[previous]) {
                add_day(trading_day[previous], bar);
                bar = DayBar{};
            }
        }
        // A row with a NaN open leaves the slot empty, so a later row of the same day can fill it.
        if (std::isnan(bar.open)) {
            bar.open = open[i];
        }
        if (!std::isnan(high[i]) && (std::isnan(bar.high) || high[i] > bar.high)) {
            bar.high = high[i];
        }
        if (!std::isnan(low[i]) && (std::isnan(bar.low) || low[i] < bar.low)) {
            bar.low = low[i];
        }
        if (!std::isnan(close[i])) {
            bar.close = close[i];
        }
    }
    // The last day is written after the loop; with no rows there is none.
    if (rows != 0) {
        add_day(trading_day[in_day_order ? rows - 1 : order[rows - 1]], bar);
    }

    // Empty input and a period with no complete day both end here.
    if (daily.empty()) {
        throw ProcessingError(
            "指定期間の為替日足データが作成できませんでした。1時間足から作るため、取得できる期間は直近約2年分"
            "です。");
    }
    return daily;
}

}  // namespace morvik
