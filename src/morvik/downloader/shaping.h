#pragma once

#include <optional>

#include "morvik/market_data.h"
#include "morvik/models.h"

namespace morvik {

// The daily bars of a fetched table in CSV column order, rows without a Close dropped; Adj Close
// copied from Close when the service sent none. Throws ProcessingError naming missing columns.
BarTable format_for_web_chart(const FetchedBars& fetched);

// The rows from `start` to `end` inclusive (no upper bound when absent).
BarTable filter_daily_date_range(const BarTable& table, Date start, const std::optional<Date>& end);

}  // namespace morvik
