#pragma once

#include <array>
#include <ostream>
#include <string>
#include <string_view>

#include "morvik/models.h"

namespace morvik {

inline constexpr std::array<std::string_view, 7> CSV_COLUMNS = {"Date", "Adj Close", "Close", "High",
                                                                "Low",  "Open",      "Volume"};

// The platform's line separator: CR LF on Windows, LF elsewhere.
#ifdef _WIN32
inline constexpr std::string_view CSV_LINE_END = "\r\n";
#else
inline constexpr std::string_view CSV_LINE_END = "\n";
#endif

// The shortest text that reads back as the same double: positional with at least one fractional
// digit for 1e-4 <= |x| < 1e16 (3382.0, 0.0001), otherwise exponent form (1e-05, 1e+16).
// Empty for a missing or non-finite value.
std::string format_price(double value);

// `text` as one CSV field: quoted only when it holds a comma, a double quote or a line break,
// with each inner double quote doubled.
std::string quote_csv_field(std::string_view text);

// Writes header and rows, UTF-8 without BOM, every line ending with CSV_LINE_END.
// Throws std::invalid_argument when the table's columns differ in length; a failing stream is
// left in its failed state for the caller to check.
void write_csv(const BarTable& table, std::ostream& out);

// The bytes write_csv would write, as one string.
std::string to_csv(const BarTable& table);

}  // namespace morvik
