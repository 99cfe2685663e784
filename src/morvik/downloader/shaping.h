#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "morvik/market_data.h"
#include "morvik/models.h"

namespace morvik {

// The daily bars of a fetched table in CSV column order, rows without a Close dropped; Adj Close
// copied from Close when the service sent none. Throws ProcessingError naming missing columns.
BarTable format_for_web_chart(const FetchedBars& fetched);
// The same, taking the fetched columns over instead of copying them.
BarTable format_for_web_chart(FetchedBars&& fetched);

// The rows from `start` to `end` inclusive (no upper bound when absent).
BarTable filter_daily_date_range(const BarTable& table, Date start, const std::optional<Date>& end);
// The same, reusing the table's storage: no copy at all when every row is kept.
BarTable filter_daily_date_range(BarTable&& table, Date start, const std::optional<Date>& end);

// Rows [first, last) as a new table; `last` is clamped to the table's size.
BarTable slice_rows(const BarTable& table, std::size_t first, std::size_t last);

// The rows whose flag equals `keep_when`, in order, as a new table. `flags` has one entry per row.
BarTable select_rows(const BarTable& table, const std::vector<bool>& flags, bool keep_when);

}  // namespace morvik
