#include "morvik/downloader/shaping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "morvik/errors.h"

namespace morvik {

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;

// One byte per row, 1 where the row is kept: cheaper to read in the loops than vector<bool>.
using KeepFlags = std::vector<unsigned char>;

// A stretch of kept rows [first, last).
struct Run {
    std::size_t first;
    std::size_t last;
};

// The kept rows as stretches, so that each column is copied stretch by stretch at memory speed:
// invalid or out-of-range rows are usually few and bunched.
struct KeptRows {
    std::vector<Run> runs;
    std::size_t count = 0;
};

KeptRows kept_rows(const KeepFlags& keep) {
    KeptRows kept;
    const std::size_t rows = keep.size();
    std::size_t i = 0;
    while (i < rows) {
        while (i < rows && keep[i] == 0) {
            ++i;
        }
        const std::size_t first = i;
        while (i < rows && keep[i] != 0) {
            ++i;
        }
        if (i > first) {
            kept.runs.push_back(Run{first, i});
            kept.count += i - first;
        }
    }
    return kept;
}

// The calendar date of a bar keyed by its start instant in epoch seconds (UTC).
Date day_of(std::int64_t seconds) {
    std::int64_t days = seconds / SECONDS_PER_DAY;
    if (seconds % SECONDS_PER_DAY < 0) {
        --days;
    }
    return Date{std::chrono::days{static_cast<std::chrono::days::rep>(days)}};
}

template <typename T>
std::vector<T> gather(const std::vector<T>& column, const KeptRows& kept) {
    using Difference = typename std::vector<T>::difference_type;
    std::vector<T> result;
    result.reserve(kept.count);
    for (const Run& run : kept.runs) {
        result.insert(result.end(), column.begin() + static_cast<Difference>(run.first),
                      column.begin() + static_cast<Difference>(run.last));
    }
    return result;
}

template <typename T>
void keep_span(std::vector<T>& column, std::size_t first, std::size_t last) {
    using Difference = typename std::vector<T>::difference_type;
    column.erase(column.begin() + static_cast<Difference>(last), column.end());
    column.erase(column.begin(), column.begin() + static_cast<Difference>(first));
}

BarTable gather_rows(const BarTable& table, const KeptRows& kept) {
    BarTable result;
    result.date = gather(table.date, kept);
    result.adj_close = gather(table.adj_close, kept);
    result.close = gather(table.close, kept);
    result.high = gather(table.high, kept);
    result.low = gather(table.low, kept);
    result.open = gather(table.open, kept);
    result.volume = gather(table.volume, kept);
    return result;
}

KeepFlags inside_range(const BarTable& table, Date start, const std::optional<Date>& end) {
    const std::size_t rows = table.size();
    const Date last = end.value_or(Date::max());
    KeepFlags keep(rows);
    const Date* dates = table.date.data();
    for (std::size_t i = 0; i < rows; ++i) {
        keep[i] = static_cast<unsigned char>(dates[i] >= start && dates[i] <= last);
    }
    return keep;
}

template <typename T>
void check_length(const std::optional<std::vector<T>>& column, std::size_t rows) {
    if (column && column->size() != rows) {
        throw ProcessingError("取得したデータの列の長さが揃っていません。");
    }
}

// Shapes `fetched`; when `owned` is given (the same object, handed over by the caller) its columns
// are moved instead of copied.
BarTable shape_daily(const FetchedBars& fetched, FetchedBars* owned) {
    const std::size_t rows = fetched.time.size();
    check_length(fetched.open, rows);
    check_length(fetched.high, rows);
    check_length(fetched.low, rows);
    check_length(fetched.close, rows);
    check_length(fetched.adj_close, rows);
    check_length(fetched.volume, rows);

    // The service leaves out Adj Close for some tickers; the chart reads it, so use the close.
    const bool adj_from_close = !fetched.adj_close && fetched.close;

    std::string missing;
    const auto note_missing = [&missing](bool present, std::string_view name) {
        if (!present) {
            missing += missing.empty() ? "" : ", ";
            missing += name;
        }
    };
    note_missing(fetched.adj_close || adj_from_close, "Adj Close");
    note_missing(fetched.close.has_value(), "Close");
    note_missing(fetched.high.has_value(), "High");
    note_missing(fetched.low.has_value(), "Low");
    note_missing(fetched.open.has_value(), "Open");
    note_missing(fetched.volume.has_value(), "Volume");
    if (!missing.empty()) {
        throw ProcessingError("CSVに必要な列がありません: " + missing);
    }

    // Rows without a close cannot be drawn at all and are left out rather than reported invalid.
    const std::vector<double>& close = *fetched.close;
    KeepFlags keep(rows);
    bool all_kept = true;
    for (std::size_t i = 0; i < rows; ++i) {
        const bool has_close = !std::isnan(close[i]);
        keep[i] = static_cast<unsigned char>(has_close);
        all_kept = all_kept && has_close;
    }

    BarTable table;
    if (!all_kept) {
        const KeptRows kept = kept_rows(keep);
        table.date.reserve(kept.count);
        for (const Run& run : kept.runs) {
            for (std::size_t i = run.first; i < run.last; ++i) {
                table.date.push_back(day_of(fetched.time[i]));
            }
        }
        table.adj_close = gather(adj_from_close ? close : *fetched.adj_close, kept);
        table.close = gather(close, kept);
        table.high = gather(*fetched.high, kept);
        table.low = gather(*fetched.low, kept);
        table.open = gather(*fetched.open, kept);
        table.volume = gather(*fetched.volume, kept);
        return table;
    }

    table.date.resize(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        table.date[i] = day_of(fetched.time[i]);
    }
    const auto take = [owned, &fetched](std::optional<std::vector<double>> FetchedBars::*column) {
        if (owned != nullptr) {
            return std::vector<double>(std::move(*(owned->*column)));
        }
        return std::vector<double>(*(fetched.*column));
    };
    // Adj Close first: it may be a copy of the close, which is moved out next.
    table.adj_close = adj_from_close ? close : take(&FetchedBars::adj_close);
    table.close = take(&FetchedBars::close);
    table.high = take(&FetchedBars::high);
    table.low = take(&FetchedBars::low);
    table.open = take(&FetchedBars::open);
    if (owned != nullptr) {
        table.volume = std::move(*owned->volume);
    } else {
        table.volume = *fetched.volume;
    }
    return table;
}

}  // namespace

BarTable format_for_web_chart(const FetchedBars& fetched) { return shape_daily(fetched, nullptr); }

BarTable format_for_web_chart(FetchedBars&& fetched) { return shape_daily(fetched, &fetched); }

BarTable filter_daily_date_range(const BarTable& table, Date start, const std::optional<Date>& end) {
    return gather_rows(table, kept_rows(inside_range(table, start, end)));
}

BarTable filter_daily_date_range(BarTable&& table, Date start, const std::optional<Date>& end) {
    const KeptRows kept = kept_rows(inside_range(table, start, end));
    if (kept.runs.size() > 1) {
        return gather_rows(table, kept);
    }
    // Ascending daily bars keep one stretch: cut the table down in place.
    const Run run = kept.runs.empty() ? Run{0, 0} : kept.runs.front();
    BarTable result = std::move(table);
    keep_span(result.date, run.first, run.last);
    keep_span(result.adj_close, run.first, run.last);
    keep_span(result.close, run.first, run.last);
    keep_span(result.high, run.first, run.last);
    keep_span(result.low, run.first, run.last);
    keep_span(result.open, run.first, run.last);
    keep_span(result.volume, run.first, run.last);
    return result;
}

BarTable slice_rows(const BarTable& table, std::size_t first, std::size_t last) {
    last = std::min(last, table.size());
    first = std::min(first, last);
    KeptRows kept;
    if (last > first) {
        kept.runs.push_back(Run{first, last});
        kept.count = last - first;
    }
    return gather_rows(table, kept);
}

BarTable select_rows(const BarTable& table, const std::vector<bool>& flags, bool keep_when) {
    const std::size_t rows = table.size();
    KeepFlags keep(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        keep[i] = static_cast<unsigned char>(flags[i] == keep_when);
    }
    return gather_rows(table, kept_rows(keep));
}

}  // namespace morvik
