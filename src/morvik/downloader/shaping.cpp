#include "morvik/downloader/shaping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "morvik/errors.h"

namespace morvik {

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;

// The calendar date of a bar keyed by its start instant in epoch seconds (UTC).
Date day_of(std::int64_t seconds) {
    std::int64_t days = seconds / SECONDS_PER_DAY;
    if (seconds % SECONDS_PER_DAY < 0) {
        --days;
    }
    return Date{std::chrono::days{static_cast<std::chrono::days::rep>(days)}};
}

template <typename T>
std::vector<T> slice(const std::vector<T>& column, std::size_t first, std::size_t last) {
    using Difference = typename std::vector<T>::difference_type;
    return std::vector<T>(column.begin() + static_cast<Difference>(first),
                          column.begin() + static_cast<Difference>(last));
}

template <typename T>
std::vector<T> select(const std::vector<T>& column, const std::vector<bool>& flags, bool keep_when,
                      std::size_t kept) {
    std::vector<T> result;
    result.reserve(kept);
    const std::size_t n = column.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (flags[i] == keep_when) {
            result.push_back(column[i]);
        }
    }
    return result;
}

template <typename T>
std::vector<T> rows_with_close(const std::vector<T>& column, const std::vector<double>& close,
                               std::size_t kept) {
    std::vector<T> result;
    result.reserve(kept);
    const std::size_t n = column.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isnan(close[i])) {
            result.push_back(column[i]);
        }
    }
    return result;
}

template <typename T>
void check_length(const std::optional<std::vector<T>>& column, std::size_t rows) {
    if (column && column->size() != rows) {
        throw ProcessingError("取得したデータの列の長さが揃っていません。");
    }
}

}  // namespace

BarTable format_for_web_chart(const FetchedBars& fetched) {
    const std::size_t rows = fetched.time.size();
    check_length(fetched.open, rows);
    check_length(fetched.high, rows);
    check_length(fetched.low, rows);
    check_length(fetched.close, rows);
    check_length(fetched.adj_close, rows);
    check_length(fetched.volume, rows);

    // The service leaves out Adj Close for some tickers; the chart reads it, so use the close.
    const std::optional<std::vector<double>>& adj_close =
        fetched.adj_close ? fetched.adj_close : fetched.close;

    std::string missing;
    const auto note_missing = [&missing](bool present, std::string_view name) {
        if (!present) {
            missing += missing.empty() ? "" : ", ";
            missing += name;
        }
    };
    note_missing(adj_close.has_value(), "Adj Close");
    note_missing(fetched.close.has_value(), "Close");
    note_missing(fetched.high.has_value(), "High");
    note_missing(fetched.low.has_value(), "Low");
    note_missing(fetched.open.has_value(), "Open");
    note_missing(fetched.volume.has_value(), "Volume");
    if (!missing.empty()) {
        throw ProcessingError("CSVに必要な列がありません: " + missing);
    }

    const std::vector<double>& close = *fetched.close;
    const auto without_close = static_cast<std::size_t>(
        std::count_if(close.begin(), close.end(), [](double value) { return std::isnan(value); }));
    const std::size_t kept = rows - without_close;

    BarTable table;
    table.date.reserve(kept);
    for (std::size_t i = 0; i < rows; ++i) {
        if (!std::isnan(close[i])) {
            table.date.push_back(day_of(fetched.time[i]));
        }
    }
    if (without_close == 0) {
        table.adj_close = *adj_close;
        table.close = close;
        table.high = *fetched.high;
        table.low = *fetched.low;
        table.open = *fetched.open;
        table.volume = *fetched.volume;
    } else {
        table.adj_close = rows_with_close(*adj_close, close, kept);
        table.close = rows_with_close(close, close, kept);
        table.high = rows_with_close(*fetched.high, close, kept);
        table.low = rows_with_close(*fetched.low, close, kept);
        table.open = rows_with_close(*fetched.open, close, kept);
        table.volume = rows_with_close(*fetched.volume, close, kept);
    }
    return table;
}

BarTable filter_daily_date_range(const BarTable& table, Date start, const std::optional<Date>& end) {
    const std::size_t rows = table.size();
    const Date last = end.value_or(Date::max());
    std::vector<bool> inside(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const Date date = table.date[i];
        inside[i] = date >= start && date <= last;
    }
    return select_rows(table, inside, true);
}

BarTable slice_rows(const BarTable& table, std::size_t first, std::size_t last) {
    last = std::min(last, table.size());
    first = std::min(first, last);
    BarTable result;
    result.date = slice(table.date, first, last);
    result.adj_close = slice(table.adj_close, first, last);
    result.close = slice(table.close, first, last);
    result.high = slice(table.high, first, last);
    result.low = slice(table.low, first, last);
    result.open = slice(table.open, first, last);
    result.volume = slice(table.volume, first, last);
    return result;
}

BarTable select_rows(const BarTable& table, const std::vector<bool>& flags, bool keep_when) {
    const std::size_t rows = table.size();
    std::size_t kept = 0;
    std::size_t first = rows;
    std::size_t last = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        if (flags[i] == keep_when) {
            first = std::min(first, i);
            last = i + 1;
            ++kept;
        }
    }
    if (kept == 0) {
        return {};
    }
    // Date filters on ascending rows keep one contiguous run; copy it in one piece.
    if (kept == last - first) {
        return slice_rows(table, first, last);
    }
    BarTable result;
    result.date = select(table.date, flags, keep_when, kept);
    result.adj_close = select(table.adj_close, flags, keep_when, kept);
    result.close = select(table.close, flags, keep_when, kept);
    result.high = select(table.high, flags, keep_when, kept);
    result.low = select(table.low, flags, keep_when, kept);
    result.open = select(table.open, flags, keep_when, kept);
    result.volume = select(table.volume, flags, keep_when, kept);
    return result;
}

}  // namespace morvik
