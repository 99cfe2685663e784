#include "morvik/downloader/ohlc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "morvik/downloader/dates.h"
#include "morvik/downloader/shaping.h"
#include "morvik/errors.h"

namespace morvik {

namespace {

// The threshold as a fraction 1/100, so that the comparison is made on whole numbers: 10 invalid
// rows of 1,000 are exactly one per cent and must not tip over through rounding.
constexpr std::size_t THRESHOLD_DENOMINATOR = 100;
static_assert(INVALID_OHLC_RATE_THRESHOLD * THRESHOLD_DENOMINATOR == 1.0);

bool is_invalid_row(double open, double high, double low, double close) {
    const bool finite =
        std::isfinite(open) && std::isfinite(high) && std::isfinite(low) && std::isfinite(close);
    // Every comparison with NaN is false, so a missing price also fails here.
    const bool relations_hold = high >= open && high >= close && low <= open && low <= close && high >= low;
    return !(finite && relations_hold);
}

// Position just after the last invalid row; 0 when no row is invalid.
std::size_t latest_run_begin(const std::vector<bool>& mask) {
    for (std::size_t i = mask.size(); i > 0; --i) {
        if (mask[i - 1]) {
            return i;
        }
    }
    return 0;
}

}  // namespace

std::vector<bool> invalid_ohlc_mask(const BarTable& table) {
    const std::size_t rows = table.size();
    std::vector<bool> mask(rows);
    const double* open = table.open.data();
    const double* high = table.high.data();
    const double* low = table.low.data();
    const double* close = table.close.data();
    for (std::size_t i = 0; i < rows; ++i) {
        mask[i] = is_invalid_row(open[i], high[i], low[i], close[i]);
    }
    return mask;
}

OhlcExportOptions ohlc_export_options(const BarTable& table) {
    const std::vector<bool> mask = invalid_ohlc_mask(table);
    const std::size_t fetched = table.size();
    const auto invalid = static_cast<std::size_t>(std::count(mask.begin(), mask.end(), true));
    const std::size_t run_begin = latest_run_begin(mask);

    OhlcExportOptions options;
    options.fetched_count = fetched;
    options.invalid_count = invalid;
    options.drop_invalid_count = fetched - invalid;
    options.latest_range_count = fetched - run_begin;
    if (options.latest_range_count > 0) {
        const auto first = table.date.begin() + static_cast<std::ptrdiff_t>(run_begin);
        const auto [earliest, latest] = std::minmax_element(first, table.date.end());
        options.latest_range_start_date = format_date(*earliest);
        options.latest_range_end_date = format_date(*latest);
    }
    options.recommended_option = invalid * THRESHOLD_DENOMINATOR <= fetched
                                     ? std::string(OHLC_OPTION_DROP_INVALID)
                                     : std::string(OHLC_OPTION_LATEST_CONTIGUOUS);
    return options;
}

BarTable apply_ohlc_export_option(const BarTable& table, const OhlcExportOptions& options,
                                  const std::optional<std::string>& option) {
    if (options.invalid_count == 0) {
        return table;
    }
    const std::vector<bool> mask = invalid_ohlc_mask(table);
    if (option == OHLC_OPTION_DROP_INVALID) {
        return select_rows(table, mask, false);
    }
    if (option == OHLC_OPTION_LATEST_CONTIGUOUS) {
        if (options.latest_range_count == 0) {
            throw InputError("最新の正常な連続範囲を作成できないため、この方法では保存できません。");
        }
        return slice_rows(table, latest_run_begin(mask), table.size());
    }
    throw InputError("OHLC不整合の保存方法を選択してください。");
}

std::pair<std::string, std::string> saved_data_date_range(const BarTable& table) {
    if (table.empty()) {
        throw ProcessingError("保存対象のデータがありません。");
    }
    // Smallest and largest, not first and last: the rows' order is not relied on here.
    const auto [earliest, latest] = std::minmax_element(table.date.begin(), table.date.end());
    return {format_date(*earliest), format_date(*latest)};
}

}  // namespace morvik
