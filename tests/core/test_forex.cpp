/*
 * Checks aggregate_fx_intraday_to_daily, which folds hourly FX bars into daily bars whose day
 * starts at 17:00 New York time, following daylight-saving changes. Each golden case reads
 * hourly.csv from a data folder into FetchedBars and aggregates it over a start and optional end.
 * It then compares either the to_csv text with an expected file or a ProcessingError message with
 * an exact string. Direct tests cover missing columns, an empty table, unequal column lengths, and
 * a three-year hour-by-hour comparison with Qt's time-zone conversion. In that comparison, open
 * and low come from a day's first hour, close, high and adj_close from its last, and volume is 0.
 */
#include "morvik/downloader/forex.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "morvik/downloader/csv.h"
#include "morvik/errors.h"
#include "support/temp_dir.h"

namespace {

using morvik::aggregate_fx_intraday_to_daily;
using morvik::Date;
using morvik::FetchedBars;

// Empty price fields in hourly.csv become NaN, the missing-value marker that the aggregator skips
// within a day.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
const std::string TWO_YEARS_MESSAGE =
    "指定期間の為替日足データが作成できませんでした。1時間足から作るため、取得できる期間は直近約2年分です。";

// Reads fixed character positions of "YYYY-MM-DD" without any validation, so test data must follow
// exactly this layout.
Date parse_date(const std::string& text) {
    return std::chrono::sys_days{std::chrono::year{std::stoi(text.substr(0, 4))} /
                                 std::chrono::month{static_cast<unsigned>(std::stoi(text.substr(5, 2)))} /
                                 std::chrono::day{static_cast<unsigned>(std::stoi(text.substr(8, 2)))}};
}

// "2024-03-12 21:00:00+00:00" or "2024-03-12 21:00:00-04:00"; without an offset the time is UTC.
std::int64_t parse_timestamp(const std::string& text) {
    // Days since the epoch times 86400, plus hours, minutes and seconds, give the wall time as if
    // it were UTC; the offset is then removed. Example: for "2024-03-12 21:00:00-04:00", text[19]
    // is '-' and the offset is 14400, so four hours are added, giving 2024-03-13 01:00 UTC.
    const auto day = parse_date(text).time_since_epoch().count();
    std::int64_t seconds = std::int64_t{day} * 86400 + std::stoll(text.substr(11, 2)) * 3600 +
                           std::stoll(text.substr(14, 2)) * 60 + std::stoll(text.substr(17, 2));
    if (text.size() > 19) {
        const std::int64_t offset =
            std::stoll(text.substr(20, 2)) * 3600 + std::stoll(text.substr(23, 2)) * 60;
        seconds -= text[19] == '-' ? -offset : offset;
    }
    return seconds;
}

std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) {
        fields.push_back(field);
    }
    // getline drops a trailing empty field, so a line ending in ',' would yield one field too few.
    // Appending one keeps the field count equal to the header's.
    if (!line.empty() && line.back() == ',') {
        fields.emplace_back();
    }
    return fields;
}

// Reads hourly.csv: a timestamp column first, then any of Open, High, Low, Close, Adj Close and
// Volume by name. An empty price field is missing.
FetchedBars read_hourly(const std::filesystem::path& file) {
    // The first line is the header, and columns are matched by name, so a file may carry any
    // subset of the price columns in any order.
    std::istringstream in(morvik::testing::read_file(file));
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = split_fields(line);
    std::map<std::string, std::vector<double>> prices;
    std::vector<std::int64_t> volume;
    FetchedBars bars;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        const std::vector<std::string> fields = split_fields(line);
        // at() throws when a row has fewer fields than the header, which fails the test instead of
        // reading out of bounds.
        bars.time.push_back(parse_timestamp(fields.at(0)));
        for (std::size_t i = 1; i < header.size(); ++i) {
            const std::string& text = fields.at(i);
            if (header[i] == "Volume") {
                volume.push_back(std::stoll(text));
            } else {
                prices[header[i]].push_back(text.empty() ? NaN : std::stod(text));
            }
        }
    }
    // A column absent from the header stays nullopt rather than becoming empty, which lets the
    // aggregator report it as missing.
    const auto column = [&prices](const char* name) -> std::optional<std::vector<double>> {
        const auto found = prices.find(name);
        return found == prices.end() ? std::nullopt : std::optional(found->second);
    };
    bars.open = column("Open");
    bars.high = column("High");
    bars.low = column("Low");
    bars.close = column("Close");
    bars.adj_close = column("Adj Close");
    // Volume is set only when the header names it, so a file without a Volume column leaves
    // bars.volume unset.
    if (std::find(header.begin(), header.end(), "Volume") != header.end()) {
        bars.volume = volume;
    }
    return bars;
}

// Golden files are stored with "\n"; the program writes the platform's line separator.
std::string expected_text(const std::filesystem::path& file) {
    // CR bytes are dropped as well, so golden files checked out with CRLF endings still compare
    // equal.
    std::string result;
    for (const char c : morvik::testing::read_file(file)) {
        if (c == '\n') {
            result += morvik::CSV_LINE_END;
        } else if (c != '\r') {
            result += c;
        }
    }
    return result;
}

// One golden case reads folder/hourly.csv and aggregates from start through an optional end. Each
// case sets exactly one of expected and error_message.
struct FxCase {
    const char* name;
    const char* folder;
    const char* start;
    std::optional<const char*> end;
    const char* expected;       // file in the folder, when the aggregation succeeds
    const char* error_message;  // otherwise the exact message of the ProcessingError
};

// Lets gtest print the case name instead of the struct's raw bytes.
void PrintTo(const FxCase& c, std::ostream* out) { *out << c.name; }

class ForexGolden : public ::testing::TestWithParam<FxCase> {};

TEST_P(ForexGolden, AggregatesHourlyBarsAsExpected) {
    const FxCase& c = GetParam();
    const std::filesystem::path folder = std::filesystem::path(MORVIK_TEST_DATA_DIR) / "forex" / c.folder;
    const FetchedBars hourly = read_hourly(folder / "hourly.csv");
    ASSERT_FALSE(hourly.empty()) << folder;
    const std::optional<Date> end = c.end ? std::optional(parse_date(*c.end)) : std::nullopt;

    // Error cases must throw ProcessingError. A normal return reaches FAIL, and any other
    // exception type escapes and fails the test.
    if (c.error_message != nullptr) {
        try {
            aggregate_fx_intraday_to_daily(hourly, parse_date(c.start), end);
            FAIL() << "no error";
        } catch (const morvik::ProcessingError& error) {
            EXPECT_EQ(std::string(error.what()), c.error_message);
        }
        return;
    }
    const morvik::BarTable daily = aggregate_fx_intraday_to_daily(hourly, parse_date(c.start), end);
    EXPECT_EQ(morvik::to_csv(daily), expected_text(folder / c.expected));
}

// Several cases reuse one folder with different ranges. The failing range cases pick dates
// entirely before or after the data, so no day remains to write.
const FxCase FX_CASES[] = {
    // 16:00 New York on a Tuesday closes Tuesday; 17:00 opens Wednesday.
    {"NyCloseBoundary", "ny_close_boundary", "2024-01-01", std::nullopt, "expected.csv", nullptr},
    {"SundayEveningOpensMonday", "sunday_open", "2024-01-01", std::nullopt, "expected.csv", nullptr},
    {"DaylightSavingMovesBoundary", "daylight_saving", "2024-01-01", std::nullopt, "expected.csv", nullptr},
    {"KeepsStartAndEndDaysInclusive", "daylight_saving", "2024-03-08", "2024-11-01",
     "expected_mar08_to_nov01.csv", nullptr},
    {"NaiveTimestampsReadAsUtc", "naive_timestamps", "2024-01-01", std::nullopt, "expected.csv", nullptr},
    {"SkipsMissingValuesWithinDay", "missing_values_in_day", "2024-01-01", std::nullopt, "expected.csv",
     nullptr},
    {"DropsDayWithoutClose", "day_without_close", "2024-01-01", std::nullopt, "expected.csv", nullptr},
    {"IgnoresHourlyVolumeAndAdjClose", "hourly_volume_ignored", "2024-01-01", std::nullopt, "expected.csv",
     nullptr},
    {"PartialFirstAndLastDaysBecomeBars", "partial_days", "2024-01-16", std::nullopt, "expected.csv",
     nullptr},
    {"DaysOutOfOrderComeOutAscending", "days_out_of_order", "2024-01-01", std::nullopt, "expected.csv",
     nullptr},
    {"RangeBeforeFetchedWindowFails", "ny_close_boundary", "2020-01-01", "2020-12-31", nullptr,
     TWO_YEARS_MESSAGE.c_str()},
    {"RangeAfterLastDayFails", "ny_close_boundary", "2024-01-18", std::nullopt, nullptr,
     TWO_YEARS_MESSAGE.c_str()},
    {"MissingPriceColumnsFail", "missing_high_low", "2024-01-01", std::nullopt, nullptr,
     "為替の日足集計に必要な列がありません: High, Low"},
};

// Each instance is named after FxCase::name, so the names must stay unique and be valid test
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, ForexGolden, ::testing::ValuesIn(FX_CASES),
                         [](const ::testing::TestParamInfo<FxCase>& case_info) {
                             return std::string(case_info.param.name);
                         });

TEST(AggregateFxIntradayToDaily, NamesEveryMissingPriceColumnInOrder) {
    FetchedBars hourly;
    hourly.time = {1705442400};
    // Only volume is set, so all four price columns are missing, and the message lists them in
    // Open, High, Low, Close order.
    hourly.volume = std::vector<std::int64_t>{5};
    try {
        aggregate_fx_intraday_to_daily(hourly, parse_date("2024-01-01"), std::nullopt);
        FAIL() << "no error";
    } catch (const morvik::ProcessingError& error) {
        EXPECT_EQ(std::string(error.what()), "為替の日足集計に必要な列がありません: Open, High, Low, Close");
    }
}

TEST(AggregateFxIntradayToDaily, EmptyHourlyTableFailsWithTwoYearsMessage) {
    FetchedBars hourly;
    // All four price columns exist but are empty, so the failure is about having no days rather
    // than about missing columns.
    hourly.open = hourly.high = hourly.low = hourly.close = std::vector<double>{};
    try {
        aggregate_fx_intraday_to_daily(hourly, parse_date("2024-01-01"), std::nullopt);
        FAIL() << "no error";
    } catch (const morvik::ProcessingError& error) {
        EXPECT_EQ(std::string(error.what()), TWO_YEARS_MESSAGE);
    }
}

TEST(AggregateFxIntradayToDaily, RejectsColumnsOfDifferentLengths) {
    FetchedBars hourly;
    hourly.time = {1705442400, 1705446000};
    hourly.open = hourly.high = hourly.low = std::vector<double>{1.0, 1.0};
    // Close holds one value for two timestamps. The length mismatch is rejected with
    // std::invalid_argument rather than ProcessingError.
    hourly.close = std::vector<double>{1.0};
    EXPECT_THROW(aggregate_fx_intraday_to_daily(hourly, parse_date("2024-01-01"), std::nullopt),
                 std::invalid_argument);
}

// Every hour of three years, through six daylight-saving changes, lands on the day a full
// time-zone conversion gives it.
TEST(AggregateFxIntradayToDaily, MatchesFullTimeZoneConversionForEveryHour) {
    // The test needs Qt's time-zone data to know America/New_York, and it stops here if the zone
    // is unavailable.
    const QTimeZone new_york("America/New_York");
    ASSERT_TRUE(new_york.isValid());
    const std::int64_t first = parse_timestamp("2023-01-01 00:00:00");
    const std::int64_t last = parse_timestamp("2025-12-31 23:00:00");

    FetchedBars hourly;
    std::vector<double> index;
    std::map<std::int64_t, std::pair<double, double>> expected;  // day -> first and last hour index
    // Each hour's price is its own index, which keeps the expected bars easy to derive. A day's
    // first hour then gives open and low, and its last hour gives close and high.
    for (std::int64_t t = first; t <= last; t += 3600) {
        const double i = static_cast<double>(hourly.time.size());
        hourly.time.push_back(t);
        index.push_back(i);
        // Adding seven hours moves 17:00 New York to midnight, so the New York date of t plus 7h
        // is the trading day. For example, 22:00 UTC on 2024-01-16, which is 17:00 EST, maps to
        // 2024-01-17.
        const QDate local =
            QDateTime::fromSecsSinceEpoch(t + 7 * 3600, QTimeZone::utc()).toTimeZone(new_york).date();
        // The date becomes days since 1970-01-01, the same unit as Date::time_since_epoch.
        const std::int64_t day = local.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
        // try_emplace records the first hour only for a new day, while the next line always moves
        // that day's last hour forward.
        const auto [entry, inserted] = expected.try_emplace(day, i, i);
        entry->second.second = i;
    }
    hourly.open = hourly.high = hourly.low = hourly.close = index;

    const morvik::BarTable daily =
        aggregate_fx_intraday_to_daily(hourly, parse_date("2000-01-01"), std::nullopt);
    ASSERT_EQ(daily.size(), expected.size());
    std::size_t row = 0;
    for (const auto& [day, hours] : expected) {
        EXPECT_EQ(daily.date[row].time_since_epoch().count(), day) << row;
        EXPECT_EQ(daily.open[row], hours.first) << row;
        EXPECT_EQ(daily.low[row], hours.first) << row;
        EXPECT_EQ(daily.close[row], hours.second) << row;
        EXPECT_EQ(daily.high[row], hours.second) << row;
        EXPECT_EQ(daily.adj_close[row], hours.second) << row;
        EXPECT_EQ(daily.volume[row], 0) << row;
        ++row;
    }
}

}  // namespace
