/*
 * Checks the date helpers for the download range. parse_date accepts only strict YYYY-MM-DD dates
 * with years 1 through 9999. validate_date_range parses the start and then the end and requires
 * the end to be no earlier than the start. provider_end_date returns the day after the end as
 * text, and format_date zero-pads every part. Failures surface as InputError, and its what() text
 * is compared exactly, so any change to a message must be mirrored in these constants.
 */
#include "morvik/downloader/dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "morvik/errors.h"

namespace morvik {
namespace {

using namespace std::chrono_literals;

constexpr const char* START_MESSAGE = "開始日はYYYY-MM-DD形式の有効な日付を入力してください。";
constexpr const char* END_MESSAGE = "終了日はYYYY-MM-DD形式の有効な日付を入力してください。";
constexpr const char* RANGE_MESSAGE = "終了日は開始日以降の日付を入力してください。";

Date ymd(int y, unsigned m, unsigned d) {
    return Date{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
}

template <typename Call>
std::string input_error_of(Call call) {
    try {
        call();
    } catch (const InputError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(ParseDate, AcceptsCanonicalDates) {
    EXPECT_EQ(parse_date("2000-02-29", "開始日"), ymd(2000, 2, 29));
    EXPECT_EQ(parse_date("2026-08-07", "開始日"), ymd(2026, 8, 7));
    EXPECT_EQ(parse_date("0001-01-01", "開始日"), ymd(1, 1, 1));
    EXPECT_EQ(parse_date("9999-12-31", "開始日"), ymd(9999, 12, 31));
}

TEST(ParseDate, RejectsEverythingButTheCanonicalForm) {
    // The rejected inputs are of several kinds: impossible days (Feb 30, Feb 29 in 2026 and in the
    // century year 1900), month or day 0, and year 0. Format-wise, they include unpadded parts,
    // surrounding spaces, week and ordinal forms, other separators and full-width digits. The last
    // ones are the empty string, a time suffix and a leading sign.
    for (const char* value :
         {"2026-02-30", "2026-02-29", "1900-02-29", "2026-13-01", "2026-00-10", "2026-01-00", "0000-01-01",
          "2026-1-05", "2026-01-5", "20260105", " 2026-01-05", "2026-01-05 ", "2026-W01-1", "2026-005",
          "2026/01/05", "２０２６-01-05", "", "2026-01-05T00:00", "+2026-01-05"}) {
        EXPECT_EQ(input_error_of([&] { parse_date(value, "開始日"); }), START_MESSAGE) << value;
    }
}

TEST(ValidateDateRange, AcceptsEqualOrLaterEnd) {
    EXPECT_EQ(validate_date_range("2026-01-05", std::nullopt),
              (std::pair<Date, std::optional<Date>>{ymd(2026, 1, 5), std::nullopt}));
    EXPECT_EQ(validate_date_range("2026-01-05", "2026-01-05").second, ymd(2026, 1, 5));
    EXPECT_EQ(validate_date_range("2026-01-05", "9999-12-31").second, ymd(9999, 12, 31));
}

TEST(ValidateDateRange, ReportsStartBeforeEndAndOrder) {
    EXPECT_EQ(input_error_of([] { validate_date_range("2026-01-05", "2026-01-04"); }), RANGE_MESSAGE);
    // When both dates are bad, the start is reported, so the start is validated before the end.
    EXPECT_EQ(input_error_of([] { validate_date_range("2026-1-5", "bad"); }), START_MESSAGE);
    EXPECT_EQ(input_error_of([] { validate_date_range("2026-01-05", "2026-02-30"); }), END_MESSAGE);
    // An empty end string is present but invalid, unlike nullopt, which leaves the range
    // open-ended.
    EXPECT_EQ(input_error_of([] { validate_date_range("2026-01-05", std::string()); }), END_MESSAGE);
}

TEST(ProviderEndDate, IsTheFollowingDay) {
    // With no end date, there is no provider end either.
    EXPECT_EQ(provider_end_date(std::nullopt), std::nullopt);
    EXPECT_EQ(provider_end_date(ymd(2026, 8, 7)), "2026-08-08");
    EXPECT_EQ(provider_end_date(ymd(2025, 12, 31)), "2026-01-01");
    // The next day is computed on the calendar, so a leap year's Feb 28 is followed by Feb 29.
    EXPECT_EQ(provider_end_date(ymd(2024, 2, 28)), "2024-02-29");
    EXPECT_EQ(provider_end_date(ymd(9999, 12, 30)), "9999-12-31");
}

TEST(ProviderEndDate, FailsForTheLastRepresentableDay) {
    // The day after 9999-12-31 has no four-digit year, so an InputError is raised instead of a
    // date.
    EXPECT_EQ(
        input_error_of([] { provider_end_date(ymd(9999, 12, 31)); }),
        "終了日の翌日を扱えないため、この終了日では取得できません。9999-12-30以前の日付を入力してください。");
}

TEST(FormatDate, PadsYearMonthAndDay) {
    EXPECT_EQ(format_date(ymd(7, 3, 9)), "0007-03-09");
    EXPECT_EQ(format_date(ymd(2026, 11, 30)), "2026-11-30");
}

}  // namespace
}  // namespace morvik
