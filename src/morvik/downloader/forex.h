#pragma once

#include <optional>
#include <string_view>

#include "morvik/market_data.h"
#include "morvik/models.h"

namespace morvik {

inline constexpr std::string_view FX_INTRADAY_PERIOD = "730d";
inline constexpr std::string_view FX_INTRADAY_INTERVAL = "1h";
inline constexpr std::string_view FX_DAILY_NOTE = "為替の日足は1時間足からNYクローズ基準で再集計しました。";

// Rebuilds daily bars from hourly bars on the New York 17:00 close: a bar belongs to the New York
// calendar date of its start instant plus 7 hours. Keeps the days from `start` to `end`
// inclusive. Throws ProcessingError for missing price columns or when no day is left.
BarTable aggregate_fx_intraday_to_daily(const FetchedBars& hourly, Date start,
                                        const std::optional<Date>& end);

}  // namespace morvik
