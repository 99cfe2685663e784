#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvik {

// A calendar date with no time of day.
using Date = std::chrono::sys_days;

// Daily bars in the column order of the CSV file, one entry per row in every column.
// A missing price is NaN. Rows are in ascending date order; positions matter.
// Steps never change a table: each returns a new one.
struct BarTable {
    std::vector<Date> date;
    std::vector<double> adj_close;
    std::vector<double> close;
    std::vector<double> high;
    std::vector<double> low;
    std::vector<double> open;
    std::vector<std::int64_t> volume;

    [[nodiscard]] std::size_t size() const { return date.size(); }
    [[nodiscard]] bool empty() const { return date.empty(); }
};

struct DownloadRequest {
    std::string market;
    std::string symbol;        // as typed; normalised by the pipeline, not here
    std::string display_name;  // as typed; may be empty
    std::string start_date;    // as typed; must be canonical "YYYY-MM-DD"
    std::filesystem::path output_dir;
    std::optional<std::string> end_date;  // trimmed; absent when the field was blank
};

struct OhlcExportOptions {
    std::size_t fetched_count = 0;
    std::size_t invalid_count = 0;
    std::size_t drop_invalid_count = 0;
    std::optional<std::string> latest_range_start_date;  // "YYYY-MM-DD"
    std::optional<std::string> latest_range_end_date;
    std::size_t latest_range_count = 0;
    std::string recommended_option;  // "drop_invalid" or "latest_contiguous"
};

struct PreparedDownload {
    DownloadRequest request;
    std::string provider_symbol;
    BarTable output_df;  // shaped daily bars, before any export option
    std::string note;    // empty except for forex
    OhlcExportOptions ohlc_options;
};

struct DownloadResult {
    std::string provider_symbol;
    std::filesystem::path output_path;
    std::size_t row_count = 0;
    std::string actual_start_date;
    std::string actual_end_date;
    std::string note;
    std::optional<std::size_t> source_row_count;
    std::size_t invalid_ohlc_count = 0;
    std::optional<std::string> invalid_ohlc_option;
};

}  // namespace morvik
