#include "morvik/downloader/csv.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace morvik {
namespace {

// Room for the longest text of one price ("-1.2345678901234567e-308" is 24 characters).
constexpr std::size_t PRICE_TEXT_MAX = 32;
// Output is gathered in blocks of this size and handed to the stream whole.
constexpr std::size_t WRITE_BLOCK_SIZE = std::size_t{1} << 20;
// A row never comes near this, even with every field quoted.
constexpr std::size_t ROW_TEXT_MAX = 1024;
// Below this magnitude a whole number is exact in a double and printed by the integer path.
constexpr double INTEGER_PATH_LIMIT = 1e15;

char* put_digits(char* out, std::uint64_t value) {
    char digits[20];
    char* end = digits + sizeof digits;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const auto count = static_cast<std::size_t>(end - p);
    std::memcpy(out, p, count);
    return out + count;
}

// Writes `value` as its shortest round-trip text and returns the end. Whole numbers take a quick
// path; everything else gets the shortest digits from to_chars, rearranged into positional form
// for 1e-4 <= |x| < 1e16 and into exponent form with a signed, two-digit-minimum exponent otherwise.
char* put_price(char* out, double value) {
    if (!std::isfinite(value)) {
        return out;
    }
    if (std::signbit(value)) {
        *out++ = '-';
        value = -value;
    }
    if (value < INTEGER_PATH_LIMIT && value == std::trunc(value)) {
        out = put_digits(out, static_cast<std::uint64_t>(value));
        *out++ = '.';
        *out++ = '0';
        return out;
    }

    char sci[PRICE_TEXT_MAX];
    const auto [sci_end, ec] = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    if (ec != std::errc{}) {
        return out;  // cannot happen with a buffer this size
    }
    // sci holds "d[.ddd]e±XX".
    char digits[PRICE_TEXT_MAX];
    std::size_t digit_count = 0;
    const char* p = sci;
    for (; p != sci_end && *p != 'e'; ++p) {
        if (*p != '.') {
            digits[digit_count++] = *p;
        }
    }
    const char* exponent_text = p + 1;  // at the sign
    const bool exponent_negative = *exponent_text == '-';
    int exponent = 0;
    for (const char* q = exponent_text + 1; q != sci_end; ++q) {
        exponent = exponent * 10 + (*q - '0');
    }
    if (exponent_negative) {
        exponent = -exponent;
    }

    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            *out++ = '0';
            *out++ = '.';
            for (int i = -1; i > exponent; --i) {
                *out++ = '0';
            }
            std::memcpy(out, digits, digit_count);
            return out + digit_count;
        }
        const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
        if (digit_count <= integer_digits) {
            std::memcpy(out, digits, digit_count);
            out += digit_count;
            for (std::size_t i = digit_count; i < integer_digits; ++i) {
                *out++ = '0';
            }
            *out++ = '.';
            *out++ = '0';
            return out;
        }
        std::memcpy(out, digits, integer_digits);
        out += integer_digits;
        *out++ = '.';
        std::memcpy(out, digits + integer_digits, digit_count - integer_digits);
        return out + (digit_count - integer_digits);
    }

    // to_chars already writes the exponent form wanted here ("1e-05", "1.5e+20", "1e+100").
    const auto length = static_cast<std::size_t>(sci_end - sci);
    std::memcpy(out, sci, length);
    return out + length;
}

char* put_two(char* out, unsigned value) {
    *out++ = static_cast<char>('0' + value / 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

char* put_date(char* out, Date date) {
    const std::chrono::year_month_day ymd{date};
    int year = static_cast<int>(ymd.year());
    if (year < 0) {
        *out++ = '-';
        year = -year;
    }
    const auto y = static_cast<unsigned>(year);
    if (y < 10000) {
        out = put_two(out, y / 100);
        out = put_two(out, y % 100);
    } else {
        out = put_digits(out, y);
    }
    *out++ = '-';
    out = put_two(out, static_cast<unsigned>(ymd.month()));
    *out++ = '-';
    return put_two(out, static_cast<unsigned>(ymd.day()));
}

char* put_volume(char* out, std::int64_t value) {
    if (value < 0) {
        *out++ = '-';
        return put_digits(out, 0 - static_cast<std::uint64_t>(value));
    }
    return put_digits(out, static_cast<std::uint64_t>(value));
}

// The one quoting rule of the file: a field is quoted only when it holds a comma, a double quote
// or a line break, and a double quote inside is doubled.
char* put_field(char* out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    *out++ = '"';
    for (const char c : text) {
        if (c == '"') {
            *out++ = '"';
        }
        *out++ = c;
    }
    *out++ = '"';
    return out;
}

char* put_line_end(char* out) {
    std::memcpy(out, CSV_LINE_END.data(), CSV_LINE_END.size());
    return out + CSV_LINE_END.size();
}

void check_columns(const BarTable& table) {
    const std::size_t rows = table.date.size();
    if (table.adj_close.size() != rows || table.close.size() != rows || table.high.size() != rows ||
        table.low.size() != rows || table.open.size() != rows || table.volume.size() != rows) {
        throw std::invalid_argument("BarTable columns differ in length");
    }
}

// Formats the whole table block by block; `flush` receives each filled block.
template <typename Flush>
void format_table(const BarTable& table, Flush&& flush) {
    check_columns(table);
    // Small tables get a small block; the header and any row fit below the flush limit.
    const std::size_t block_size = std::min(WRITE_BLOCK_SIZE, (table.size() + 2) * ROW_TEXT_MAX);
    const std::unique_ptr<char[]> block(new char[block_size]);
    char* const begin = block.get();
    char* const limit = begin + block_size - ROW_TEXT_MAX;
    char* out = begin;

    for (std::size_t i = 0; i < CSV_COLUMNS.size(); ++i) {
        if (i != 0) {
            *out++ = ',';
        }
        out = put_field(out, CSV_COLUMNS[i]);
    }
    out = put_line_end(out);

    const auto put_price_field = [](char* to, double value) {
        char text[PRICE_TEXT_MAX];
        const char* end = put_price(text, value);
        return put_field(to, std::string_view(text, static_cast<std::size_t>(end - text)));
    };

    const std::size_t rows = table.size();
    for (std::size_t row = 0; row < rows; ++row) {
        if (out >= limit) {
            flush(begin, static_cast<std::size_t>(out - begin));
            out = begin;
        }
        char date_text[16];
        const char* date_end = put_date(date_text, table.date[row]);
        out = put_field(out, std::string_view(date_text, static_cast<std::size_t>(date_end - date_text)));
        *out++ = ',';
        out = put_price_field(out, table.adj_close[row]);
        *out++ = ',';
        out = put_price_field(out, table.close[row]);
        *out++ = ',';
        out = put_price_field(out, table.high[row]);
        *out++ = ',';
        out = put_price_field(out, table.low[row]);
        *out++ = ',';
        out = put_price_field(out, table.open[row]);
        *out++ = ',';
        char volume_text[24];
        const char* volume_end = put_volume(volume_text, table.volume[row]);
        out =
            put_field(out, std::string_view(volume_text, static_cast<std::size_t>(volume_end - volume_text)));
        out = put_line_end(out);
    }
    flush(begin, static_cast<std::size_t>(out - begin));
}

}  // namespace

std::string quote_csv_field(std::string_view text) {
    std::string quoted(2 * text.size() + 2, '\0');
    const char* end = put_field(quoted.data(), text);
    quoted.resize(static_cast<std::size_t>(end - quoted.data()));
    return quoted;
}

std::string format_price(double value) {
    char text[PRICE_TEXT_MAX];
    const char* end = put_price(text, value);
    return {text, static_cast<std::size_t>(end - text)};
}

void write_csv(const BarTable& table, std::ostream& out) {
    format_table(table, [&out](const char* data, std::size_t size) {
        if (size != 0 && out) {
            out.write(data, static_cast<std::streamsize>(size));
        }
    });
}

std::string to_csv(const BarTable& table) {
    std::string text;
    format_table(table, [&text](const char* data, std::size_t size) { text.append(data, size); });
    return text;
}

}  // namespace morvik
