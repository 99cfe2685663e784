#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvik/models.h"

namespace morvik {

inline constexpr std::string_view OHLC_OPTION_DROP_INVALID = "drop_invalid";
inline constexpr std::string_view OHLC_OPTION_LATEST_CONTIGUOUS = "latest_contiguous";

// A rate of exactly one per cent still counts as low.
inline constexpr double INVALID_OHLC_RATE_THRESHOLD = 0.01;

// One flag per row: true where the row cannot be drawn as an OHLC bar.
std::vector<bool> invalid_ohlc_mask(const BarTable& table);

// The validity analysis of a non-empty table.
OhlcExportOptions ohlc_export_options(const BarTable& table);

// The rows the option keeps, as a new table. Throws InputError for an unusable option.
BarTable apply_ohlc_export_option(const BarTable& table, const OhlcExportOptions& options,
                                  const std::optional<std::string>& option);

// (earliest, latest) Date as "YYYY-MM-DD". Throws ProcessingError for an empty table.
std::pair<std::string, std::string> saved_data_date_range(const BarTable& table);

}  // namespace morvik
