/*
 * Tests the step that turns fetched price columns into the BarTable used by the web chart, and the
 * date filter applied to that table. daily_bars from the fake market data support builds
 * FetchedBars from rows of year, month, day, open, high, low, close and an optional volume. A flag
 * on daily_bars chooses whether adjusted close is present. format_for_web_chart checks the
 * required columns and their lengths, takes dates from the row keys and drops rows without a
 * close. filter_daily_date_range then keeps rows by calendar day.
 */
#include "morvik/downloader/shaping.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "morvik/errors.h"
#include "support/fake_market_data.h"

namespace morvik {
namespace {

using testing::daily_bars;

// Marks a missing price inside a row.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

Date ymd(int y, unsigned m, unsigned d) {
    return Date{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
}

// Returns the ProcessingError message, or a marker text when nothing throws, so tests can compare
// the exact wording. Other exception types still escape.
std::string processing_error_of(const FetchedBars& fetched) {
    try {
        format_for_web_chart(fetched);
    } catch (const ProcessingError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(FormatForWebChart, TakesColumnsInCsvOrderWithDatesFromKeys) {
    FetchedBars fetched =
        daily_bars({{2024, 1, 4, 10.0, 12.0, 9.0, 11.0, 100}, {2024, 1, 5, 11.0, 13.0, 10.0, 12.0, 200}});
    // Adjusted close differs from close here, so the test can tell the two columns apart.
    fetched.adj_close = std::vector<double>{10.5, 11.5};
    const BarTable table = format_for_web_chart(fetched);
    EXPECT_EQ(table.date, (std::vector<Date>{ymd(2024, 1, 4), ymd(2024, 1, 5)}));
    EXPECT_EQ(table.adj_close, (std::vector<double>{10.5, 11.5}));
    EXPECT_EQ(table.close, (std::vector<double>{11.0, 12.0}));
    EXPECT_EQ(table.high, (std::vector<double>{12.0, 13.0}));
    EXPECT_EQ(table.low, (std::vector<double>{9.0, 10.0}));
    EXPECT_EQ(table.open, (std::vector<double>{10.0, 11.0}));
    EXPECT_EQ(table.volume, (std::vector<std::int64_t>{100, 200}));
}

TEST(FormatForWebChart, DatesBeforeTheEpochKeepTheirDay) {
    // A date before 1970 checks that timestamps below zero still map to the same calendar day.
    const BarTable table = format_for_web_chart(daily_bars({{1965, 3, 1, 1.0, 1.0, 1.0, 1.0}}));
    EXPECT_EQ(table.date, std::vector<Date>{ymd(1965, 3, 1)});
}

TEST(FormatForWebChart, CopiesCloseWhenAdjCloseIsMissing) {
    // Passing false builds the bars without adjusted close, and the output then copies close,
    // 11.0.
    const BarTable table = format_for_web_chart(daily_bars({{2024, 1, 4, 10.0, 12.0, 9.0, 11.0}}, false));
    EXPECT_EQ(table.adj_close, std::vector<double>{11.0});
}

TEST(FormatForWebChart, NamesMissingColumnsInCsvOrder) {
    FetchedBars no_volume = daily_bars({{2024, 1, 4, 10.0, 12.0, 9.0, 11.0}});
    no_volume.volume.reset();
    // Missing columns are named in CSV order, not in the order they were removed.
    EXPECT_EQ(processing_error_of(no_volume), "CSVに必要な列がありません: Volume");

    FetchedBars several = daily_bars({{2024, 1, 4, 10.0, 12.0, 9.0, 11.0}}, false);
    several.close.reset();
    several.high.reset();
    several.volume.reset();
    EXPECT_EQ(processing_error_of(several), "CSVに必要な列がありません: Adj Close, Close, High, Volume");
}

TEST(FormatForWebChart, RefusesColumnsOfDifferentLengths) {
    FetchedBars fetched = daily_bars({{2024, 1, 4, 10.0, 12.0, 9.0, 11.0}});
    // One extra open value makes the lengths 2 against 1 for every other column.
    fetched.open->push_back(1.0);
    EXPECT_THROW(format_for_web_chart(fetched), ProcessingError);
}

TEST(FormatForWebChart, DropsRowsWithoutClose) {
    const BarTable table = format_for_web_chart(daily_bars({{2024, 1, 4, 10.0, 12.0, 9.0, NaN, 1},
                                                            {2024, 1, 5, NaN, 12.0, 9.0, 11.0, 2},
                                                            {2024, 1, 8, 10.0, 12.0, 9.0, NaN, 3},
                                                            {2024, 1, 9, 10.0, 12.0, 9.0, 11.0, 4}}));
    // The 4 Jan and 8 Jan rows have a NaN close and are dropped. The 5 Jan row has a NaN open but
    // stays, so only close decides.
    EXPECT_EQ(table.date, (std::vector<Date>{ymd(2024, 1, 5), ymd(2024, 1, 9)}));
    EXPECT_EQ(table.volume, (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(table.adj_close, (std::vector<double>{11.0, 11.0}));
    // A NaN in any other column is kept as NaN, not filled in.
    EXPECT_TRUE(std::isnan(table.open[0]));
}

TEST(FilterDailyDateRange, KeepsWholeDaysFromStartToEnd) {
    const BarTable table = format_for_web_chart(daily_bars({{2024, 1, 3, 1, 1, 1, 1, 3},
                                                            {2024, 1, 4, 1, 1, 1, 1, 4},
                                                            {2024, 1, 5, 1, 1, 1, 1, 5},
                                                            {2024, 1, 8, 1, 1, 1, 1, 8}}));
    // Both bounds are inclusive: 4 to 5 Jan keeps volumes 4 and 5.
    EXPECT_EQ(filter_daily_date_range(table, ymd(2024, 1, 4), ymd(2024, 1, 5)).volume,
              (std::vector<std::int64_t>{4, 5}));
    EXPECT_EQ(filter_daily_date_range(table, ymd(2024, 1, 5), ymd(2024, 1, 5)).volume,
              std::vector<std::int64_t>{5});
    // nullopt as the end means there is no upper bound.
    EXPECT_EQ(filter_daily_date_range(table, ymd(2024, 1, 4), std::nullopt).volume,
              (std::vector<std::int64_t>{4, 5, 8}));
    // 6 and 7 Jan fall in the gap between the 5 Jan and 8 Jan rows, so nothing is kept.
    EXPECT_TRUE(filter_daily_date_range(table, ymd(2024, 1, 6), ymd(2024, 1, 7)).empty());
    EXPECT_TRUE(filter_daily_date_range(table, ymd(2024, 2, 1), std::nullopt).empty());
    // The input table still has four rows, because filtering returns a new table.
    EXPECT_EQ(table.size(), 4U);
}

TEST(FilterDailyDateRange, KeepsMatchingRowsWhereverTheyAre) {
    BarTable table = format_for_web_chart(
        daily_bars({{2024, 1, 4, 1, 1, 1, 1, 1}, {2024, 1, 9, 1, 1, 1, 1, 2}, {2024, 1, 5, 1, 1, 1, 1, 3}}));
    // The rows are out of date order. Filtering keeps matches in their existing order and does not
    // assume sorted dates.
    const BarTable kept = filter_daily_date_range(table, ymd(2024, 1, 4), ymd(2024, 1, 5));
    EXPECT_EQ(kept.volume, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(kept.date, (std::vector<Date>{ymd(2024, 1, 4), ymd(2024, 1, 5)}));
    // Every column is cut, not just date and volume.
    EXPECT_EQ(kept.close.size(), 2U);
}

}  // namespace
}  // namespace morvik
