/*
 * Turns user text into calendar dates and back. parse_date accepts only a ten-character
 * "YYYY-MM-DD" with ASCII digits, checks it with the chrono calendar and raises InputError whose
 * message starts with the caller's label. validate_date_range applies it to start, then end, and
 * refuses an end before the start. provider_end_date turns the inclusive user end into the
 * service's exclusive bound through format_date, which writes the zero-padded form.
 */
#include "morvik/downloader/dates.h"

#include <array>
#include <chrono>
#include <string>

#include "morvik/errors.h"

namespace morvik {

namespace {

// The latest date with a four-digit year; provider_end_date refuses it, because the day after
// would fall in year 10000.
constexpr std::chrono::year_month_day LAST_DATE{std::chrono::year{9999}, std::chrono::December,
                                                std::chrono::day{31}};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Callers pass only characters already checked as digits, so there is no sign handling; four
// digits reach at most 9999.
int digits_value(std::string_view text) {
    int value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

Date parse_date(std::string_view value, std::string_view label) {
    const auto fail = [label]() {
        throw InputError(std::string(label) + "はYYYY-MM-DD形式の有効な日付を入力してください。");
    };
    // Only the canonical form is accepted: one-digit months, the basic form without hyphens, week
    // dates and surrounding spaces are all refused.
    if (value.size() != 10 || value[4] != '-' || value[7] != '-') {
        fail();
    }
    // Positions 4 and 7 were checked as hyphens above; these are the other eight.
    for (const std::size_t i : {0U, 1U, 2U, 3U, 5U, 6U, 8U, 9U}) {
        if (!is_ascii_digit(value[i])) {
            fail();
        }
    }
    const int year = digits_value(value.substr(0, 4));
    const auto month = static_cast<unsigned>(digits_value(value.substr(5, 2)));
    const auto day = static_cast<unsigned>(digits_value(value.substr(8, 2)));
    // year_month_day takes any numbers; ok() then rejects "2023-02-29" (February has 28 days that
    // year) or "2024-13-01".
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                                           std::chrono::day{day}};
    // "0000-01-01" passes ok() as year 0, so year < 1 is checked on its own.
    if (year < 1 || !date.ok()) {
        fail();
    }
    return std::chrono::sys_days{date};
}

std::pair<Date, std::optional<Date>> validate_date_range(std::string_view start,
                                                         const std::optional<std::string>& end) {
    // Parsed first, so a bad start is reported even when the end is bad too.
    const Date start_date = parse_date(start, "開始日");
    std::optional<Date> end_date;
    if (end) {
        end_date = parse_date(*end, "終了日");
        // Equal dates pass and give a one-day range.
        if (*end_date < start_date) {
            throw InputError("終了日は開始日以降の日付を入力してください。");
        }
    }
    return {start_date, end_date};
}

std::optional<std::string> provider_end_date(const std::optional<Date>& end) {
    if (!end) {
        return std::nullopt;
    }
    // The service's end bound is exclusive, so ask for the day after the user's end date.
    if (*end >= std::chrono::sys_days{LAST_DATE}) {
        throw InputError(
            "終了日の翌日を扱えないため、この終了日では取得できません。9999-12-"
            "30以前の日付を入力してください。");
    }
    // End 2024-12-31 gives "2025-01-01".
    return format_date(*end + std::chrono::days{1});
}

std::string format_date(Date date) {
    const std::chrono::year_month_day ymd{date};
    const int year = static_cast<int>(ymd.year());
    const auto month = static_cast<unsigned>(ymd.month());
    const auto day = static_cast<unsigned>(ymd.day());
    // parse_date only yields years 1 to 9999, so only dates made elsewhere reach this; year 12345,
    // March 7 gives "12345-3-7" with no padding.
    if (year < 0 || year > 9999) {
        // Beyond what the service delivers; written plainly rather than garbled.
        return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day);
    }
    std::array<char, 10> text{};
    text[0] = static_cast<char>('0' + year / 1000 % 10);
    text[1] = static_cast<char>('0' + year / 100 % 10);
    text[2] = static_cast<char>('0' + year / 10 % 10);
    text[3] = static_cast<char>('0' + year % 10);
    text[4] = '-';
    text[5] = static_cast<char>('0' + month / 10);
    text[6] = static_cast<char>('0' + month % 10);
    text[7] = '-';
    text[8] = static_cast<char>('0' + day / 10);
    text[9] = static_cast<char>('0' + day % 10);
    return {text.data(), text.size()};
}

}  // namespace morvik
