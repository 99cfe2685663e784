/*
 * Checks the CSV writer for daily bar tables. format_price turns a double into its shortest
 * round-trip text and writes nothing for NaN or infinities. quote_csv_field wraps a field in
 * quotes only when it holds a comma, quote or line break. write_csv and to_csv emit a fixed header
 * and then one row per table index. Expected texts are written with "\n" and passed through
 * with_line_ends, so the comparisons hold on any platform. The cases cover a small hand-made
 * table, a header-only empty table, a 60000-row table checked against row-by-row text, and columns
 * of unequal length, which must throw std::invalid_argument.
 */
#include "morvik/downloader/csv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace {

using morvik::BarTable;
using morvik::CSV_LINE_END;
using morvik::Date;
using morvik::format_price;
using morvik::to_csv;
using morvik::write_csv;

// NaN and the infinities stand for missing prices, and format_price writes an empty field for each
// of them.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Returns sys_days, so adding std::chrono::days to the result moves by whole calendar days, as the
// large-table test relies on.
Date ymd(int y, unsigned m, unsigned d) {
    return std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
}

// Expected file text written with "\n"; the program ends lines with the platform's separator.
std::string with_line_ends(const std::string& text) {
    std::string result;
    for (const char c : text) {
        if (c == '\n') {
            result += CSV_LINE_END;
        } else {
            result += c;
        }
    }
    return result;
}

// Reinterprets a 64-bit pattern as a double through memcpy. values.txt stores each double by its
// bits, so every pattern, subnormals included, comes back exactly.
double from_bits(std::uint64_t bits) {
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The cases pin where the two forms meet. 1e15 and 9999999999999998.0 stay positional with a ".0"
// suffix, while 1e16 becomes "1e+16". 0.0001 stays positional, but 9.999999999999999e-05 and
// smaller values use exponent form with at least two exponent digits. Negative zero keeps its
// sign.
TEST(FormatPrice, WritesShortestTextInPositionalOrExponentForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {3382.0, "3382.0"},
        {154.3000030517578, "154.3000030517578"},
        {0.0001, "0.0001"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1e-05, "1e-05"},
        {1.5e-05, "1.5e-05"},
        {-1.5e-05, "-1.5e-05"},
        {9.999999999999999e-05, "9.999999999999999e-05"},
        {1e16, "1e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e15, "1000000000000000.0"},
        {1.2345e+20, "1.2345e+20"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_price(c.value), c.text) << c.text;
    }
}

TEST(FormatPrice, WritesNothingForMissingOrInfiniteValues) {
    EXPECT_EQ(format_price(NaN), "");
    EXPECT_EQ(format_price(-NaN), "");
    EXPECT_EQ(format_price(INF), "");
    EXPECT_EQ(format_price(-INF), "");
}

// values.txt pairs the bits of many doubles (random bit patterns, market-like prices, values on
// the edges of the two forms) with their shortest round-trip text, as Python's repr writes it.
TEST(FormatPrice, MatchesReferenceTextsForManyDoubles) {
    // MORVIK_TEST_DATA_DIR must expand to the path of the test data folder, to which the relative
    // file name is appended.
    std::ifstream in(std::string(MORVIK_TEST_DATA_DIR) + "/csv/price_forms/values.txt");
    ASSERT_TRUE(in) << "missing values.txt";
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with '#' carry no case and are skipped.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        // The first field is the double's bits written in base 16, and everything after the single
        // space is the expected text.
        const double value = from_bits(std::strtoull(line.substr(0, space).c_str(), nullptr, 16));
        const std::string expected = line.substr(space + 1);
        const std::string text = format_price(value);
        EXPECT_EQ(text, expected) << line;
        // Matching the reference text is not enough: the text must also parse back to the very
        // same double, which proves the round trip.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << line;
        ++checked;
    }
    // Makes sure a truncated or mostly-comment data file cannot pass by checking too few values.
    EXPECT_GT(checked, 2000);
}

// Only a comma, double quote, CR or LF triggers quoting. An embedded quote is doubled inside the
// quotes, and the empty string stays empty rather than becoming a pair of quotes.
TEST(QuoteCsvField, QuotesOnlyCommaQuoteAndLineBreak) {
    EXPECT_EQ(morvik::quote_csv_field("Adj Close"), "Adj Close");
    EXPECT_EQ(morvik::quote_csv_field(""), "");
    EXPECT_EQ(morvik::quote_csv_field("a,b"), "\"a,b\"");
    EXPECT_EQ(morvik::quote_csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(morvik::quote_csv_field("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(morvik::quote_csv_field("cr\rhere"), "\"cr\rhere\"");
}

// The rows are out of date order (1999 follows 2024) and mix NaN, INF, signed zeros and extreme
// magnitudes. The writer must therefore keep row order and format each value on its own.
BarTable small_table() {
    return BarTable{
        .date = {ymd(2024, 1, 4), ymd(2024, 1, 5), ymd(2024, 2, 29), ymd(1999, 12, 31), ymd(2024, 3, 1),
                 ymd(2024, 3, 4)},
        .adj_close = {150.1999969482422, NaN, 0.0001, 1e-05, 101.25, 0.0},
        .close = {154.3000030517578, 3382.0, -0.0, 1e+16, 101.25, -0.0},
        .high = {155.0, INF, 0.5, 1.2345e+20, 101.25, -0.0},
        .low = {NaN, 3380.25, -2.5, 1.5e-05, NaN, 0.0},
        .open = {153.0, 3381.5, 0.0, 123456789012345.0, NaN, 0.0},
        .volume = {123456789012, 0, 7, 0, 3, 0},
    };
}

TEST(WriteCsv, WritesHeaderRowsAndNumberFormsByteForByte) {
    const std::string expected = with_line_ends(
        "Date,Adj Close,Close,High,Low,Open,Volume\n"
        "2024-01-04,150.1999969482422,154.3000030517578,155.0,,153.0,123456789012\n"
        "2024-01-05,,3382.0,,3380.25,3381.5,0\n"
        "2024-02-29,0.0001,-0.0,0.5,-2.5,0.0,7\n"
        "1999-12-31,1e-05,1e+16,1.2345e+20,1.5e-05,123456789012345.0,0\n"
        "2024-03-01,101.25,101.25,101.25,,,3\n"
        "2024-03-04,0.0,-0.0,-0.0,0.0,0.0,0\n");
    // The string and stream entry points must yield identical bytes.
    EXPECT_EQ(to_csv(small_table()), expected);

    std::ostringstream out;
    write_csv(small_table(), out);
    EXPECT_EQ(out.str(), expected);
}

// A binary ofstream keeps CSV_LINE_END untranslated, so the file's bytes must equal to_csv's
// output. The header must start at byte 0, which means no byte order mark precedes it.
TEST(WriteCsv, WritesFileWithoutByteOrderMarkAndEndsLastLine) {
    morvik::testing::TempDir dir;
    const auto file = dir.path() / "AAPL.csv";
    {
        std::ofstream out(file, std::ios::binary);
        write_csv(small_table(), out);
    }
    const std::string bytes = morvik::testing::read_file(file);
    EXPECT_EQ(bytes, to_csv(small_table()));
    // Calling rfind with position 0 only tests whether the text starts with "Date,".
    EXPECT_EQ(bytes.rfind("Date,", 0), 0U);
    EXPECT_TRUE(bytes.ends_with(CSV_LINE_END));
}

// A default BarTable has empty columns, yet the header is still written and still ends with the
// line separator.
TEST(WriteCsv, EmptyTableWritesHeaderOnly) {
    EXPECT_EQ(to_csv(BarTable{}), with_line_ends("Date,Adj Close,Close,High,Low,Open,Volume\n"));
}

// Large tables are written block by block; no row may be lost or cut at a block edge.
TEST(WriteCsv, LargeTableMatchesRowByRowText) {
    BarTable table;
    std::string expected = with_line_ends("Date,Adj Close,Close,High,Low,Open,Volume\n");
    const Date first = ymd(1970, 1, 1);
    // 60000 rows push the output past 3 MiB, as checked below, so the write spans many blocks.
    for (int i = 0; i < 60000; ++i) {
        const Date date = first + std::chrono::days{i};
        const double price = 100.0 + i * 0.37;
        // Every 97th low is NaN, so empty fields fall at irregular offsets relative to block
        // edges.
        const double maybe_missing = (i % 97 == 0) ? NaN : price - 1.0 / 3.0;
        table.date.push_back(date);
        table.adj_close.push_back(i % 3 == 0 ? price : price * 0.99);
        table.close.push_back(price);
        table.high.push_back(price + 1e-7);
        table.low.push_back(maybe_missing);
        table.open.push_back(price * 1e14);
        table.volume.push_back(std::int64_t{i} * 1000);

        const std::chrono::year_month_day parts{date};
        char date_text[16];
        // The expected date text is built here independently of the writer, as zero-padded
        // YYYY-MM-DD.
        std::snprintf(date_text, sizeof date_text, "%04d-%02u-%02u", static_cast<int>(parts.year()),
                      static_cast<unsigned>(parts.month()), static_cast<unsigned>(parts.day()));
        expected += std::string(date_text) + "," + format_price(i % 3 == 0 ? price : price * 0.99) + "," +
                    format_price(price) + "," + format_price(price + 1e-7) + "," +
                    format_price(maybe_missing) + "," + format_price(price * 1e14) + "," +
                    std::to_string(std::int64_t{i} * 1000) + std::string(CSV_LINE_END);
    }
    std::ostringstream out;
    write_csv(table, out);
    const std::string written = out.str();
    ASSERT_GT(written.size(), std::size_t{3} << 20);
    // EXPECT_TRUE is used instead of EXPECT_EQ so that a failure does not print two multi-megabyte
    // strings.
    EXPECT_TRUE(written == expected);
    EXPECT_EQ(to_csv(table), written);
}

TEST(WriteCsv, RejectsColumnsOfDifferentLengths) {
    BarTable table = small_table();
    // After this, the table has six dates but only five volumes.
    table.volume.pop_back();
    std::ostringstream out;
    EXPECT_THROW(write_csv(table, out), std::invalid_argument);
}

}  // namespace
