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
#include <vector>

namespace morvik {
namespace {

// Room for the longest text of one price ("-1.2345678901234567e-308" is 24 characters) and for
// the fixed-size copies below, which may carry up to 32 bytes past the text they need.
constexpr std::size_t PRICE_TEXT_MAX = 64;
// Output is gathered in blocks of this size and handed to the stream whole.
constexpr std::size_t WRITE_BLOCK_SIZE = std::size_t{1} << 20;
// A row never comes near this, even with every field quoted, so writing stops this far before the
// end of a block.
constexpr std::size_t ROW_TEXT_MAX = 1024;
// Below this magnitude a whole number is exact in a double and printed by the integer path.
constexpr double INTEGER_PATH_LIMIT = 1e15;

// The writers below copy fixed-size chunks (which compile to a few moves) and then advance only
// by the length that counts; every destination has at least 32 bytes to spare.
constexpr std::size_t CHUNK = 16;

char* put_digits(char* out, std::uint64_t value) {
    char digits[40] = {};  // the 20-byte copy below may read up to 19 bytes past the last digit
    char* const end = digits + 20;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::memcpy(out, p, 20);
    return out + (end - p);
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

    // sci receives "d[.ddd]e±XX" (or three exponent digits).
    char sci[PRICE_TEXT_MAX] = {};
    const auto [sci_end, ec] = std::to_chars(sci, sci + 32, value, std::chars_format::scientific);
    if (ec != std::errc{}) {
        return out;  // cannot happen with a buffer this size
    }
    const char* const e_mark = sci_end[-4] == 'e' ? sci_end - 4 : sci_end - 5;
    int exponent = 0;
    for (const char* q = e_mark + 2; q != sci_end; ++q) {
        exponent = exponent * 10 + (*q - '0');
    }
    if (e_mark[1] == '-') {
        exponent = -exponent;
    }

    if (exponent < -4 || exponent >= 16) {
        // to_chars already writes the exponent form wanted here ("1e-05", "1.5e+20", "1e+100").
        std::memcpy(out, sci, 32);
        return out + (sci_end - sci);
    }
    const char* const fraction = sci + 2;  // digits after the first, when there are any
    const auto fraction_count = sci[1] == '.' ? static_cast<std::size_t>(e_mark - fraction) : std::size_t{0};
    if (exponent < 0) {
        std::memcpy(out, "0.000", 5);
        out += 1 - exponent;
        *out++ = sci[0];
        std::memcpy(out, fraction, 2 * CHUNK);
        return out + fraction_count;
    }
    const auto shift = static_cast<std::size_t>(exponent);
    *out++ = sci[0];
    std::memcpy(out, fraction, 2 * CHUNK);
    if (fraction_count <= shift) {
        out += fraction_count;
        std::memcpy(out, "0000000000000000", CHUNK);
        out += shift - fraction_count;
        std::memcpy(out, ".0", 2);
        return out + 2;
    }
    out += shift;
    *out++ = '.';
    std::memcpy(out, fraction + shift, 2 * CHUNK);
    return out + (fraction_count - shift);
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
// or a line break, and a double quote inside is doubled. The field's text is at [begin, end) and
// may grow in place to twice its length plus two; returns its new end.
char* quote_if_needed(char* begin, char* end) {
    bool needs_quotes = false;
    std::size_t quotes = 0;
    for (const char* p = begin; p != end; ++p) {
        needs_quotes = needs_quotes || *p == ',' || *p == '"' || *p == '\r' || *p == '\n';
        quotes += *p == '"' ? 1 : 0;
    }
    if (!needs_quotes) {
        return end;
    }
    char* const quoted_end = end + quotes + 2;
    char* to = quoted_end;
    *--to = '"';
    for (const char* from = end; from != begin;) {
        const char c = *--from;
        *--to = c;
        if (c == '"') {
            *--to = '"';
        }
    }
    *--to = '"';
    return quoted_end;
}

char* put_field(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return quote_if_needed(out, out + text.size());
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

    const std::vector<double>* const price_columns[] = {&table.adj_close, &table.close, &table.high,
                                                        &table.low, &table.open};
    // Dates and numbers consist of digits, '.', '-', '+' and 'e' only, so they never need quotes.
    const std::size_t rows = table.size();
    for (std::size_t row = 0; row < rows; ++row) {
        if (out >= limit) {
            flush(begin, static_cast<std::size_t>(out - begin));
            out = begin;
        }
        out = put_date(out, table.date[row]);
        // Neighbouring prices are often equal (Adj Close is Close for most series); their text
        // is copied rather than formatted again.
        const char* previous_text = nullptr;
        double previous = 0.0;
        for (const std::vector<double>* column : price_columns) {
            const double value = (*column)[row];
            *out++ = ',';
            char* const text = out;
            if (previous_text != nullptr && std::memcmp(&value, &previous, sizeof value) == 0) {
                const auto length = static_cast<std::size_t>(text - 1 - previous_text);
                std::memmove(out, previous_text, length);
                out += length;
            } else {
                out = put_price(out, value);
            }
            previous_text = text;
            previous = value;
        }
        *out++ = ',';
        out = put_volume(out, table.volume[row]);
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
