/*
 * Unit tests for the OHLC validity checks and the save options built on them. invalid_ohlc_mask
 * flags rows whose open, high, low and close cannot form a drawable bar. ohlc_export_options sums
 * a table up into counts, a recommended option and the run of valid rows after the last invalid
 * one. apply_ohlc_export_option turns the table, those options and the caller's choice into the
 * rows to save, or throws an InputError. Tables come from table_of, whose volume column records
 * each row's original position, so tests can see exactly which rows survived.
 */
#include "morvik/downloader/ohlc.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "morvik/errors.h"

namespace morvik {
namespace {

// Non-finite prices: any of them in open, high, low or close makes the row invalid.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
// Satisfies low <= open, close <= high, so the mask leaves it unflagged.
constexpr std::array<double, 4> GOOD = {10.0, 12.0, 9.0, 11.0};  // open, high, low, close
// Open 10 is above high 9, and close 9.5 is above high too, so the row is flagged.
constexpr std::array<double, 4> BAD = {10.0, 9.0, 8.0, 9.5};     // high below open

// Compared against what() of the InputError thrown when latest_contiguous is chosen but no valid
// row follows the last invalid one.
constexpr const char* RANGE_MESSAGE = "最新の正常な連続範囲を作成できないため、この方法では保存できません。";
// Compared against what() of the InputError thrown when there are invalid rows and the option is
// absent or unrecognised.
constexpr const char* CHOOSE_MESSAGE = "OHLC不整合の保存方法を選択してください。";

// Offsets count days from 2024-01-01, so day(4) is 2024-01-05, which matches the date strings
// expected below.
Date day(int offset) { return Date{std::chrono::year{2024} / 1 / 1} + std::chrono::days{offset}; }

// One row per entry, on consecutive days from 2024-01-01; volume is the row's position.
BarTable table_of(const std::vector<std::array<double, 4>>& rows) {
    BarTable table;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        table.date.push_back(day(static_cast<int>(i)));
        table.open.push_back(rows[i][0]);
        table.high.push_back(rows[i][1]);
        table.low.push_back(rows[i][2]);
        table.close.push_back(rows[i][3]);
        // Half the close, so a surviving GOOD row carries adj_close 5.5; tests use this to check
        // that the column moves with its row.
        table.adj_close.push_back(rows[i][3] * 0.5);
        // Row index as volume: after filtering, the volume column lists which original rows were
        // kept.
        table.volume.push_back(static_cast<std::int64_t>(i));
    }
    return table;
}

// Runs the whole path, options first and then apply. It returns the InputError message, or "(no
// error)" if nothing was thrown; any other exception type escapes and fails the test.
std::string input_error_of(const BarTable& table, const std::optional<std::string>& option) {
    try {
        apply_ohlc_export_option(table, ohlc_export_options(table), option);
    } catch (const InputError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(InvalidOhlcMask, FlagsRowsThatCannotBeDrawn) {
    const BarTable table = table_of({
        GOOD,
        {5.0, 5.0, 5.0, 5.0},      // flat bar
        {10.0, 8.0, 9.0, 8.5},     // high below low, all finite
        {NaN, 12.0, 9.0, 11.0},    // empty open
        {10.0, INF, 9.0, 11.0},    // infinite high
        {10.0, 12.0, 9.0, NaN},    // empty close
        {10.0, 12.0, 10.5, 11.0},  // low above open
        {10.0, 12.0, 9.0, 12.5},   // close above high
        {10.0, 12.0, 9.0, 8.0},    // close below low
        {12.0, 12.0, 9.0, 9.0},    // open at high, close at low
    });
    // Equal prices are allowed, so the flat bar and the bar with open at high and close at low
    // pass. High below low fails even though every value is finite.
    EXPECT_EQ(invalid_ohlc_mask(table),
              (std::vector<bool>{false, false, true, true, true, true, true, true, true, false}));
}

TEST(InvalidOhlcMask, IgnoresAdjCloseAndVolume) {
    // Only the four price columns are checked: a NaN adj_close and a negative volume still count
    // as valid.
    BarTable table = table_of({GOOD});
    table.adj_close[0] = NaN;
    table.volume[0] = -1;
    EXPECT_EQ(invalid_ohlc_mask(table), std::vector<bool>{false});
}

TEST(OhlcExportOptions, ExactlyOnePercentStillRecommendsDropInvalid) {
    // The recommendation flips just above 1%: with 1000 rows, 10 invalid (1.0%) keeps
    // drop_invalid, while 11 (1.1%) switches to latest_contiguous.
    for (const auto& [invalid, expected] :
         {std::pair<std::size_t, std::string_view>{0, OHLC_OPTION_DROP_INVALID},
          {10, OHLC_OPTION_DROP_INVALID},
          {11, OHLC_OPTION_LATEST_CONTIGUOUS}}) {
        std::vector<std::array<double, 4>> rows(1000, GOOD);
        for (std::size_t i = 0; i < invalid; ++i) {
            // Spacing the bad rows 50 apart puts them at indices 0 to 500 for the 11 case, all
            // inside the 1000 rows.
            rows[i * 50] = BAD;
        }
        const OhlcExportOptions options = ohlc_export_options(table_of(rows));
        EXPECT_EQ(options.fetched_count, 1000U);
        EXPECT_EQ(options.invalid_count, invalid);
        EXPECT_EQ(options.drop_invalid_count, 1000U - invalid);
        EXPECT_EQ(options.recommended_option, expected) << invalid;
    }
}

TEST(OhlcExportOptions, LatestRunFollowsTheLastInvalidRow) {
    // Rows 1 and 3 are invalid, so the run is indices 4 and 5, that is day(4) = 2024-01-05 to
    // day(5) = 2024-01-06. Two invalid rows out of six is far over 1%, hence latest_contiguous.
    const OhlcExportOptions options = ohlc_export_options(table_of({GOOD, BAD, GOOD, BAD, GOOD, GOOD}));
    EXPECT_EQ(options.invalid_count, 2U);
    EXPECT_EQ(options.drop_invalid_count, 4U);
    EXPECT_EQ(options.latest_range_count, 2U);
    EXPECT_EQ(options.latest_range_start_date, "2024-01-05");
    EXPECT_EQ(options.latest_range_end_date, "2024-01-06");
    EXPECT_EQ(options.recommended_option, OHLC_OPTION_LATEST_CONTIGUOUS);
}

TEST(OhlcExportOptions, OnlyFirstRowInvalidLeavesAllOtherRowsInTheRun) {
    const BarTable table = table_of({BAD, GOOD, GOOD, GOOD});
    const OhlcExportOptions options = ohlc_export_options(table);
    EXPECT_EQ(options.latest_range_count, 3U);
    EXPECT_EQ(options.latest_range_start_date, "2024-01-02");
    EXPECT_EQ(options.latest_range_end_date, "2024-01-04");
    const BarTable saved =
        apply_ohlc_export_option(table, options, std::string(OHLC_OPTION_LATEST_CONTIGUOUS));
    // Volumes 1, 2, 3 show that the run begins right after the invalid row at index 0.
    EXPECT_EQ(saved.volume, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(OhlcExportOptions, NoInvalidRowsMakeTheWholeTableTheRun) {
    // With no invalid rows the run covers every row, and 0% invalid recommends drop_invalid.
    const OhlcExportOptions options = ohlc_export_options(table_of({GOOD, GOOD}));
    EXPECT_EQ(options.invalid_count, 0U);
    EXPECT_EQ(options.latest_range_count, 2U);
    EXPECT_EQ(options.latest_range_start_date, "2024-01-01");
    EXPECT_EQ(options.latest_range_end_date, "2024-01-02");
    EXPECT_EQ(options.recommended_option, OHLC_OPTION_DROP_INVALID);
}

TEST(OhlcExportOptions, LastRowInvalidLeavesNoLatestRun) {
    const BarTable table = table_of({GOOD, GOOD, BAD});
    const OhlcExportOptions options = ohlc_export_options(table);
    // An invalid last row leaves an empty run: count 0 and no dates.
    EXPECT_EQ(options.latest_range_count, 0U);
    EXPECT_EQ(options.latest_range_start_date, std::nullopt);
    EXPECT_EQ(options.latest_range_end_date, std::nullopt);
    // Choosing latest_contiguous here throws RANGE_MESSAGE instead of returning an empty table.
    EXPECT_EQ(input_error_of(table, std::string(OHLC_OPTION_LATEST_CONTIGUOUS)), RANGE_MESSAGE);
}

TEST(OhlcExportOptions, AllRowsInvalid) {
    const BarTable table = table_of({BAD, BAD, BAD});
    const OhlcExportOptions options = ohlc_export_options(table);
    EXPECT_EQ(options.drop_invalid_count, 0U);
    EXPECT_EQ(options.recommended_option, OHLC_OPTION_LATEST_CONTIGUOUS);
    EXPECT_EQ(options.latest_range_count, 0U);
    EXPECT_EQ(options.latest_range_start_date, std::nullopt);
    // drop_invalid returns an empty table without error, unlike latest_contiguous on the next
    // line. The emptiness is reported later by saved_data_date_range.
    EXPECT_TRUE(apply_ohlc_export_option(table, options, std::string(OHLC_OPTION_DROP_INVALID)).empty());
    EXPECT_EQ(input_error_of(table, std::string(OHLC_OPTION_LATEST_CONTIGUOUS)), RANGE_MESSAGE);
}

TEST(ApplyOhlcExportOption, DropInvalidKeepsValidRowsInOrder) {
    const BarTable table = table_of({GOOD, BAD, GOOD, GOOD, BAD, GOOD});
    const BarTable saved =
        apply_ohlc_export_option(table, ohlc_export_options(table), std::string(OHLC_OPTION_DROP_INVALID));
    // Rows 1 and 4 are dropped, and the order of the rest is kept.
    EXPECT_EQ(saved.volume, (std::vector<std::int64_t>{0, 2, 3, 5}));
    EXPECT_EQ(saved.date, (std::vector<Date>{day(0), day(2), day(3), day(5)}));
    // Every kept row is a GOOD row, so adj_close is 11 * 0.5 = 5.5 throughout, and each column
    // shrinks by the same rows.
    EXPECT_EQ(saved.adj_close, std::vector<double>(4, 5.5));
    EXPECT_EQ(saved.open.size(), 4U);
    EXPECT_EQ(saved.high.size(), 4U);
    EXPECT_EQ(saved.low.size(), 4U);
    EXPECT_EQ(saved.close.size(), 4U);
    // The input still has 6 rows: apply returns a new table and leaves its argument unchanged.
    EXPECT_EQ(table.size(), 6U);
}

TEST(ApplyOhlcExportOption, LatestContiguousKeepsRowsAfterLastInvalid) {
    const BarTable table = table_of({GOOD, BAD, GOOD, BAD, GOOD, GOOD});
    const BarTable saved = apply_ohlc_export_option(table, ohlc_export_options(table),
                                                    std::string(OHLC_OPTION_LATEST_CONTIGUOUS));
    // Only indices 4 and 5 follow the last invalid row at index 3.
    EXPECT_EQ(saved.volume, (std::vector<std::int64_t>{4, 5}));
    EXPECT_EQ(saved.close, (std::vector<double>{11.0, 11.0}));
}

TEST(ApplyOhlcExportOption, WithoutInvalidRowsAnyOptionKeepsEverything) {
    const BarTable table = table_of({GOOD, GOOD, GOOD});
    const OhlcExportOptions options = ohlc_export_options(table);
    for (const std::optional<std::string>& option :
         {std::optional<std::string>{}, std::optional<std::string>{"bogus"},
          std::optional<std::string>{"latest_contiguous"}}) {
        // Without invalid rows the option is never checked, so absent, unknown and valid options
        // all return the table unchanged.
        EXPECT_EQ(apply_ohlc_export_option(table, options, option).volume, table.volume);
    }
}

TEST(ApplyOhlcExportOption, UnrecognizedOrAbsentOptionAsksForAChoice) {
    const BarTable table = table_of({GOOD, BAD, GOOD});
    EXPECT_EQ(input_error_of(table, std::nullopt), CHOOSE_MESSAGE);
    EXPECT_EQ(input_error_of(table, std::string("bogus")), CHOOSE_MESSAGE);
    // Options are matched case-sensitively: the upper-case spelling is rejected just like "bogus".
    EXPECT_EQ(input_error_of(table, std::string("DROP_INVALID")), CHOOSE_MESSAGE);
}

TEST(SavedDataDateRange, IsSmallestAndLargestDate) {
    BarTable table = table_of({GOOD, GOOD, GOOD});
    // Dates out of order: the range must come from the smallest and largest dates, not from the
    // first and last rows.
    table.date = {day(5), day(1), day(3)};
    EXPECT_EQ(saved_data_date_range(table),
              (std::pair<std::string, std::string>{"2024-01-02", "2024-01-06"}));
}

TEST(SavedDataDateRange, EmptyTableHasNothingToSave) {
    // An empty table is a ProcessingError, not an InputError.
    try {
        saved_data_date_range(BarTable{});
        FAIL() << "no error";
    } catch (const ProcessingError& error) {
        EXPECT_STREQ(error.what(), "保存対象のデータがありません。");
    }
}

}  // namespace
}  // namespace morvik
