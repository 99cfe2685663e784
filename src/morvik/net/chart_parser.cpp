/*
 * Parses a chart JSON body with simdjson's on-demand reader and turns it into tables of bars.
 * read_chart walks the body once and fills a RawChart with parallel columns (timestamps, prices,
 * volumes), the exchange time zone, its fallback offset and the listed trading periods, failing
 * with ChartFormatError on a malformed body. shape_daily or shape_intraday then copy the columns
 * into Row values, give each row a key (a local day's midnight or the UTC instant), filter and
 * merge rows, and hand them to finish, which deduplicates, drops empty rows, orders them and
 * gathers the columns again. ExchangeClock converts UTC instants to exchange-local seconds from
 * zone transitions computed once for a window around the bars.
 */
#include "morvik/net/chart_parser.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_set>

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <simdjson.h>

namespace morvik::net {
namespace {

namespace od = simdjson::ondemand;

constexpr std::int64_t SECONDS_PER_DAY = 86400;
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// Rounds toward negative infinity rather than toward zero, so an instant before the epoch lands on
// the right day: floor_div(-1, 86400) gives quotient 0, a nonzero remainder and differing signs,
// hence -1.
std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Every format problem in the body surfaces as ChartFormatError.
[[noreturn]] void fail(const std::string& what) { throw ChartFormatError(what); }

// Prefixes simdjson's message with the place being read, e.g. "meta: ...".
void check(simdjson::error_code error, const char* where) {
    if (error != simdjson::SUCCESS) {
        fail(std::string(where) + ": " + simdjson::error_message(error));
    }
}

// A failing is_null query counts as not null, so the caller goes on to its other reads of the
// value.
bool is_null(od::value& value) {
    bool null_value = false;
    return value.is_null().get(null_value) == simdjson::SUCCESS && null_value;
}

// Strips trailing whitespace, commas and closing brackets that the raw token can carry, so a bare
// word compares equal to "Infinity" or "NaN".
std::string_view trimmed_token(od::value& value) {
    std::string_view token = value.raw_json_token();
    while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' ||
                              token.back() == '\t' || token.back() == ',' || token.back() == ']')) {
        token.remove_suffix(1);
    }
    return token;
}

// A price: a number, null (NaN), or one of the non-standard tokens some bodies carry.
double read_price(od::value value) {
    double number = 0.0;
    // A real number is taken first; null and the bare-word tokens are tried only when that fails.
    if (value.get_double().get(number) == simdjson::SUCCESS) {
        return number;
    }
    if (is_null(value)) {
        return NOT_A_NUMBER;
    }
    const std::string_view token = trimmed_token(value);
    if (token == "Infinity" || token == "+Infinity") {
        return std::numeric_limits<double>::infinity();
    }
    if (token == "-Infinity") {
        return -std::numeric_limits<double>::infinity();
    }
    if (token == "NaN" || token == "-NaN") {
        return NOT_A_NUMBER;
    }
    // Any other token rejects the whole body; only its first 40 characters are quoted to keep the
    // message short.
    fail("a price is not a number: " + std::string(token.substr(0, 40)));
}

// A volume: missing and non-finite volumes count as no trades.
std::int64_t read_volume(od::value value) {
    std::int64_t whole = 0;
    // Whole numbers are taken as they are; anything else goes through read_price, so 1234.6
    // becomes 1235 and "Infinity" or null becomes 0.
    if (value.get_int64().get(whole) == simdjson::SUCCESS) {
        return whole;
    }
    const double number = read_price(value);
    // The 9.0e18 bound keeps llround within the int64 range, whose maximum is about 9.22e18.
    if (!std::isfinite(number) || std::fabs(number) >= 9.0e18) {
        return 0;
    }
    return static_cast<std::int64_t>(std::llround(number));
}

// Every element of a JSON array, each read by `read_item`; `what` names the array in failures.
template <typename T, typename ReadItem>
std::vector<T> read_array(od::value value, const char* what, ReadItem read_item) {
    std::vector<T> out;
    od::array array;
    // A column that is not an array fails the body with `what` in the message; each element goes
    // through `read_item`, which may itself fail.
    check(value.get_array().get(array), what);
    for (auto element : array) {
        od::value item;
        check(element.get(item), what);
        out.push_back(read_item(item));
    }
    return out;
}

std::vector<double> read_prices(od::value value) {
    return read_array<double>(value, "quote column", read_price);
}

std::vector<std::int64_t> read_volumes(od::value value) {
    return read_array<std::int64_t>(value, "volume", read_volume);
}

// Unlike prices, a timestamp must be a JSON integer; null, a fraction or a string fails the body.
std::vector<std::int64_t> read_timestamps(od::value value) {
    return read_array<std::int64_t>(value, "timestamp", [](od::value item) {
        std::int64_t instant = 0;
        if (item.get_int64().get(instant) != simdjson::SUCCESS) {
            fail("a timestamp is not a whole number");
        }
        return instant;
    });
}

// Null and non-string values both answer nothing rather than failing.
std::optional<std::string> read_optional_string(od::value value) {
    if (is_null(value)) {
        return std::nullopt;
    }
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return std::string(text);
}

// Expects a list of days, each a list of {start, end} objects; days and periods of another shape
// are skipped, and a period lacking an integer start or end is dropped.
void read_period_list(od::value value, RawChart& chart) {
    od::array days;
    if (value.get_array().get(days) != simdjson::SUCCESS) {
        return;
    }
    for (auto day : days) {
        od::array periods;
        if (day.get_array().get(periods) != simdjson::SUCCESS) {
            continue;
        }
        for (auto period : periods) {
            od::object object;
            if (period.get_object().get(object) != simdjson::SUCCESS) {
                continue;
            }
            std::int64_t start = 0;
            std::int64_t end = 0;
            bool has_start = false;
            bool has_end = false;
            for (auto field : object) {
                std::string_view key;
                check(field.unescaped_key().get(key), "tradingPeriods");
                if (key == "start") {
                    has_start = field.value().get_int64().get(start) == simdjson::SUCCESS;
                } else if (key == "end") {
                    has_end = field.value().get_int64().get(end) == simdjson::SUCCESS;
                }
            }
            if (has_start && has_end) {
                chart.trading_periods.emplace_back(start, end);
            }
        }
    }
}

// Accepts either the list of days itself or an object whose "regular" key holds it; other keys and
// other JSON types are ignored.
void read_trading_periods(od::value value, RawChart& chart) {
    od::json_type type;
    if (value.type().get(type) != simdjson::SUCCESS) {
        return;
    }
    if (type == od::json_type::array) {
        read_period_list(value, chart);
    } else if (type == od::json_type::object) {
        od::object object;
        check(value.get_object().get(object), "tradingPeriods");
        for (auto field : object) {
            std::string_view key;
            check(field.unescaped_key().get(key), "tradingPeriods");
            if (key == "regular") {
                read_period_list(field.value(), chart);
            }
        }
    }
}

// Only the zone name, the offset and the trading periods are read; a null zone name sets an empty
// name, which ExchangeClock treats like an unknown zone.
void read_meta(od::value value, RawChart& chart) {
    od::object meta;
    check(value.get_object().get(meta), "meta");
    for (auto field : meta) {
        std::string_view key;
        check(field.unescaped_key().get(key), "meta");
        if (key == "exchangeTimezoneName") {
            chart.time_zone = read_optional_string(field.value()).value_or("");
        } else if (key == "gmtoffset") {
            std::int64_t offset = 0;
            if (field.value().get_int64().get(offset) == simdjson::SUCCESS) {
                chart.gmt_offset = offset;
            }
        } else if (key == "tradingPeriods") {
            read_trading_periods(field.value(), chart);
        }
    }
}

// The first element of a list of objects (`quote`, `adjclose`), or nothing when the list is empty.
template <typename Visit>
void read_first_object(od::value value, const char* where, Visit visit) {
    // Returns after visiting the first element, so later elements are never read or checked; an
    // empty list visits nothing.
    od::array array;
    check(value.get_array().get(array), where);
    for (auto element : array) {
        od::object object;
        check(element.get_object().get(object), where);
        visit(object);
        return;
    }
}

// Columns missing from the body stay empty optionals, which make_row later reads as NaN prices or
// zero volume.
void read_indicators(od::value value, RawChart& chart) {
    od::object indicators;
    check(value.get_object().get(indicators), "indicators");
    for (auto field : indicators) {
        std::string_view key;
        check(field.unescaped_key().get(key), "indicators");
        if (key == "quote") {
            read_first_object(field.value(), "quote", [&](od::object& quote) {
                for (auto column : quote) {
                    std::string_view name;
                    check(column.unescaped_key().get(name), "quote");
                    if (name == "open") {
                        chart.open = read_prices(column.value());
                    } else if (name == "high") {
                        chart.high = read_prices(column.value());
                    } else if (name == "low") {
                        chart.low = read_prices(column.value());
                    } else if (name == "close") {
                        chart.close = read_prices(column.value());
                    } else if (name == "volume") {
                        chart.volume = read_volumes(column.value());
                    }
                }
            });
        } else if (key == "adjclose") {
            read_first_object(field.value(), "adjclose", [&](od::object& adjclose) {
                for (auto column : adjclose) {
                    std::string_view name;
                    check(column.unescaped_key().get(name), "adjclose");
                    if (name == "adjclose") {
                        chart.adj_close = read_prices(column.value());
                    }
                }
            });
        }
    }
}

// has_result is set once the result is an object, even when it holds no bars.
void read_result(od::value value, RawChart& chart) {
    od::object result;
    check(value.get_object().get(result), "result");
    chart.has_result = true;
    bool has_timestamp = false;
    for (auto field : result) {
        std::string_view key;
        check(field.unescaped_key().get(key), "result");
        if (key == "meta") {
            read_meta(field.value(), chart);
        } else if (key == "timestamp") {
            od::value timestamps = field.value();
            if (!is_null(timestamps)) {
                chart.timestamp = read_timestamps(timestamps);
                has_timestamp = true;
            }
        } else if (key == "indicators") {
            read_indicators(field.value(), chart);
        }
    }
    if (!has_timestamp) {
        // No bars in the window: whatever the columns hold describes nothing.
        chart.timestamp.clear();
        chart.open.reset();
        chart.high.reset();
        chart.low.reset();
        chart.close.reset();
        chart.adj_close.reset();
        chart.volume.reset();
    }
}

void read_error(od::value value, RawChart& chart) {
    // A null error leaves chart.error as it was; a missing code or description becomes an empty
    // string.
    if (is_null(value)) {
        return;
    }
    od::object object;
    check(value.get_object().get(object), "error");
    ChartError error;
    for (auto field : object) {
        std::string_view key;
        check(field.unescaped_key().get(key), "error");
        if (key == "code") {
            error.code = read_optional_string(field.value()).value_or("");
        } else if (key == "description") {
            error.description = read_optional_string(field.value()).value_or("");
        }
    }
    chart.error = std::move(error);
}

// An absent column passes; 5 timestamps with 4 closes fails. This check is what keeps the
// unchecked indexing in make_row within range.
void check_column_lengths(const RawChart& chart) {
    const std::size_t rows = chart.timestamp.size();
    const auto matches = [rows](const auto& column) { return !column || column->size() == rows; };
    if (!matches(chart.open) || !matches(chart.high) || !matches(chart.low) || !matches(chart.close) ||
        !matches(chart.adj_close) || !matches(chart.volume)) {
        fail("the quote columns and the timestamps differ in length");
    }
}

// One row of a table being shaped; the columns are gathered again at the end.
struct Row {
    // The value rows are ordered and deduplicated by and that becomes the output time: a local
    // midnight for daily tables, the UTC instant for intraday ones.
    std::int64_t key = 0;
    // The bar's UTC timestamp as delivered, used for the session and live-bar checks.
    std::int64_t instant = 0;
    double open = NOT_A_NUMBER;
    double high = NOT_A_NUMBER;
    double low = NOT_A_NUMBER;
    double close = NOT_A_NUMBER;
    double adj_close = NOT_A_NUMBER;
    std::int64_t volume = 0;
};

double at(const std::optional<std::vector<double>>& column, std::size_t index) {
    // An absent column reads as NaN for every row.
    return column ? (*column)[index] : NOT_A_NUMBER;
}

Row make_row(const RawChart& chart, std::size_t index) {
    Row row;
    row.instant = chart.timestamp[index];
    row.open = at(chart.open, index);
    row.high = at(chart.high, index);
    row.low = at(chart.low, index);
    row.close = at(chart.close, index);
    // Without an adjusted column the close stands in; without a volume column the volume is 0.
    row.adj_close = chart.adj_close ? (*chart.adj_close)[index] : row.close;
    row.volume = chart.volume ? (*chart.volume)[index] : 0;
    return row;
}

bool null_or_zero(double value) { return std::isnan(value) || value == 0.0; }

// Rows where every price is NaN or 0 and the volume is 0 carry nothing; finish drops them.
bool all_null_or_zero(const Row& row) {
    return null_or_zero(row.open) && null_or_zero(row.high) && null_or_zero(row.low) &&
           null_or_zero(row.close) && null_or_zero(row.adj_close) && row.volume == 0;
}

// Which columns the body delivered; Adj Close is there whenever Close is.
struct Columns {
    bool open = false;
    bool high = false;
    bool low = false;
    bool close = false;
    bool adj_close = false;
    bool volume = false;
};

Columns columns_of(const RawChart& chart) {
    return {.open = chart.open.has_value(),
            .high = chart.high.has_value(),
            .low = chart.low.has_value(),
            .close = chart.close.has_value(),
            .adj_close = chart.adj_close.has_value() || chart.close.has_value(),
            .volume = chart.volume.has_value()};
}

// Keeps the first row of every key, drops rows with nothing in them, and orders by key.
FetchedBars finish(std::vector<Row> rows, const Columns& columns) {
    const auto by_key = [](const Row& a, const Row& b) { return a.key < b.key; };
    std::vector<Row> kept;
    kept.reserve(rows.size());
    // Sorted input needs no set: keeping a row only when its key differs from the row before it
    // keeps the first of each run. In both branches a row's key is claimed before the emptiness
    // test, so an empty first row of a key also suppresses later rows with that key.
    if (std::is_sorted(rows.begin(), rows.end(), by_key)) {
        // The usual case: a duplicate can only follow the row it repeats.
        for (std::size_t index = 0; index < rows.size(); ++index) {
            if ((index == 0 || rows[index].key != rows[index - 1].key) && !all_null_or_zero(rows[index])) {
                kept.push_back(rows[index]);
            }
        }
    } else {
        // Unsorted input keeps the first occurrence in input order, then sorts stably: keys [3, 1,
        // 3] keep the first 3 and the 1, giving [1, 3].
        std::unordered_set<std::int64_t> seen;
        seen.reserve(rows.size());
        for (const Row& row : rows) {
            if (seen.insert(row.key).second && !all_null_or_zero(row)) {
                kept.push_back(row);
            }
        }
        std::stable_sort(kept.begin(), kept.end(), by_key);
    }

    FetchedBars bars;
    const std::size_t count = kept.size();
    bars.time.reserve(count);
    // Builds one output column from a Row member only when the body delivered it; absent columns
    // stay empty in the table.
    const auto column = [&](bool present, double Row::*member) -> std::optional<std::vector<double>> {
        if (!present) {
            return std::nullopt;
        }
        std::vector<double> values;
        values.reserve(count);
        for (const Row& row : kept) {
            values.push_back(row.*member);
        }
        return values;
    };
    for (const Row& row : kept) {
        // The key, not the instant, becomes the table's time.
        bars.time.push_back(row.key);
    }
    bars.open = column(columns.open, &Row::open);
    bars.high = column(columns.high, &Row::high);
    bars.low = column(columns.low, &Row::low);
    bars.close = column(columns.close, &Row::close);
    bars.adj_close = column(columns.adj_close, &Row::adj_close);
    if (columns.volume) {
        std::vector<std::int64_t> volumes;
        volumes.reserve(count);
        for (const Row& row : kept) {
            volumes.push_back(row.volume);
        }
        bars.volume = std::move(volumes);
    }
    return bars;
}

std::int64_t days_since_epoch(std::chrono::sys_days day) {
    return static_cast<std::int64_t>(day.time_since_epoch().count());
}

// The window reaches two days past the lowest and highest timestamps, so every bar's offset comes
// from the precomputed transitions; callers must have at least one timestamp, which both shape
// functions check first.
ExchangeClock clock_for(const RawChart& chart) {
    const auto [lowest, highest] = std::minmax_element(chart.timestamp.begin(), chart.timestamp.end());
    return ExchangeClock(chart.time_zone, chart.gmt_offset, *lowest - 2 * SECONDS_PER_DAY,
                         *highest + 2 * SECONDS_PER_DAY);
}

double max_ignoring_nan(double a, double b) {
    if (std::isnan(a)) {
        return b;
    }
    return std::isnan(b) ? a : std::max(a, b);
}

double min_ignoring_nan(double a, double b) {
    if (std::isnan(a)) {
        return b;
    }
    return std::isnan(b) ? a : std::min(a, b);
}

}  // namespace

RawChart read_chart(std::string_view body) {
    simdjson::padded_string padded(body);
    od::parser parser;
    od::document document;
    check(parser.iterate(padded).get(document), "body");
    od::object root;
    check(document.get_object().get(root), "body");
    RawChart chart;
    bool has_chart = false;
    for (auto field : root) {
        std::string_view key;
        check(field.unescaped_key().get(key), "body");
        if (key != "chart") {
            continue;
        }
        has_chart = true;
        od::object object;
        check(field.value().get_object().get(object), "chart");
        for (auto part : object) {
            std::string_view name;
            check(part.unescaped_key().get(name), "chart");
            if (name == "result") {
                od::value result = part.value();
                if (is_null(result)) {
                    continue;
                }
                od::array results;
                check(result.get_array().get(results), "result");
                for (auto element : results) {
                    od::value first;
                    check(element.get(first), "result");
                    read_result(first, chart);
                    break;
                }
            } else if (name == "error") {
                read_error(part.value(), chart);
            }
        }
    }
    if (!has_chart) {
        fail("no chart object");
    }
    check_column_lengths(chart);
    return chart;
}

// Keys rows by exchange-local day; the start day is included, the end day excluded, and no end
// means no upper bound.
FetchedBars shape_daily(const RawChart& chart, std::chrono::sys_days start,
                        std::optional<std::chrono::sys_days> end) {
    if (chart.timestamp.empty()) {
        return {};
    }
    ExchangeClock clock = clock_for(chart);
    const std::int64_t first_day = days_since_epoch(start);
    const std::int64_t end_day = end ? days_since_epoch(*end) : std::numeric_limits<std::int64_t>::max();

    std::vector<Row> rows;
    rows.reserve(chart.timestamp.size());
    for (std::size_t index = 0; index < chart.timestamp.size(); ++index) {
        // For local = 1700000000: day 19675, time_of_day 80000, hour 22, minute 13, so this bar is
        // not moved; only a stamp on the exact hour at 22:00 or 23:00 moves to the next day.
        const std::int64_t local = clock.local_seconds(chart.timestamp[index]);
        std::int64_t day = floor_div(local, SECONDS_PER_DAY);
        const std::int64_t time_of_day = local - day * SECONDS_PER_DAY;
        const std::int64_t hour = time_of_day / 3600;
        const std::int64_t minute = (time_of_day % 3600) / 60;
        // Some sessions come stamped an hour or two before local midnight (a daylight-saving slip on
        // Yahoo's side); they belong to the day that starts at that midnight.
        if ((hour == 22 || hour == 23) && minute == 0) {
            ++day;
        }
        if (day < first_day || day >= end_day) {
            continue;
        }
        Row row = make_row(chart, index);
        row.key = day * SECONDS_PER_DAY;
        rows.push_back(row);
    }
    // The day still trading may come twice: the session row, then the live row. The live row wins.
    if (rows.size() >= 2 && rows[rows.size() - 1].key == rows[rows.size() - 2].key) {
        rows.erase(rows.end() - 2);
    }
    return finish(std::move(rows), columns_of(chart));
}

// Keys rows by their UTC instant; `now` is the current time in epoch seconds.
FetchedBars shape_intraday(const RawChart& chart, std::int64_t interval_seconds, std::int64_t now) {
    if (chart.timestamp.empty()) {
        return {};
    }
    std::vector<Row> rows;
    rows.reserve(chart.timestamp.size());
    for (std::size_t index = 0; index < chart.timestamp.size(); ++index) {
        Row row = make_row(chart, index);
        row.key = row.instant;
        rows.push_back(row);
    }
    // Only the last bar is checked: one starting at or after `now` is dropped.
    if (!rows.empty() && rows.back().instant >= now) {
        rows.pop_back();
    }

    // Bars outside the day's regular session were not asked for; days without a listed session
    // keep all their bars.
    if (!chart.trading_periods.empty() && !rows.empty()) {
        ExchangeClock clock = clock_for(chart);
        // One session per exchange-local day, found from each period's start; several periods on
        // one day merge into the earliest start and the latest end.
        std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> sessions;
        for (const auto& [session_start, session_end] : chart.trading_periods) {
            const std::int64_t day = floor_div(clock.local_seconds(session_start), SECONDS_PER_DAY);
            auto [it, inserted] = sessions.try_emplace(day, session_start, session_end);
            if (!inserted) {
                it->second.first = std::min(it->second.first, session_start);
                it->second.second = std::max(it->second.second, session_end);
            }
        }
        std::vector<Row> in_session;
        in_session.reserve(rows.size());
        for (const Row& row : rows) {
            const std::int64_t day = floor_div(clock.local_seconds(row.instant), SECONDS_PER_DAY);
            const auto found = sessions.find(day);
            // A bar is kept when it overlaps the session: with a 09:30 to 16:00 session and
            // 3600-second bars, a bar at 09:00 stays, one at 08:30 ends at 09:30 and goes, and one
            // at 16:00 goes.
            if (found != sessions.end() && (row.instant >= found->second.second ||
                                            row.instant + interval_seconds <= found->second.first)) {
                continue;
            }
            in_session.push_back(row);
        }
        rows = std::move(in_session);
    }

    // A live bar that started less than one interval after the previous bar is part of it.
    if (rows.size() >= 2) {
        Row& previous = rows[rows.size() - 2];
        const Row& live = rows.back();
        // With 3600-second bars, a previous bar at 15:00 and a live one at 15:30 differ by 1800,
        // so they merge: the high and low widen ignoring NaN, the close comes from the live bar
        // and the volumes add. Equal instants are left to finish, which keeps the first.
        if (live.instant != previous.instant && live.instant - previous.instant < interval_seconds) {
            if (std::isnan(previous.open)) {
                previous.open = live.open;
            }
            previous.high = max_ignoring_nan(previous.high, live.high);
            previous.low = min_ignoring_nan(previous.low, live.low);
            previous.close = live.close;
            previous.adj_close = live.adj_close;
            previous.volume += live.volume;
            rows.pop_back();
        }
    }
    // Intraday tables never carry an adjusted price of their own: Adj Close always equals Close,
    // and the column is present exactly when Close is.
    for (Row& row : rows) {
        row.adj_close = row.close;
    }
    Columns columns = columns_of(chart);
    columns.adj_close = columns.close;
    return finish(std::move(rows), columns);
}

// An empty or unknown zone name falls back to the body's fixed offset, or 0 when it has none.
// Otherwise the offset at `from` and every transition up to `to` are stored; transitions at or
// before `from` only refine the starting offset.
ExchangeClock::ExchangeClock(std::string_view zone, std::optional<std::int64_t> fallback_offset,
                             std::int64_t from, std::int64_t to)
    : zone_(zone), from_(from), to_(to), last_utc_(from) {
    const QTimeZone time_zone(QByteArray(zone.data(), static_cast<qsizetype>(zone.size())));
    if (zone.empty() || !time_zone.isValid()) {
        fixed_offset_ = fallback_offset.value_or(0);
        return;
    }
    use_zone_ = true;
    const QTimeZone utc(0);
    const QDateTime first = QDateTime::fromSecsSinceEpoch(from, utc);
    initial_offset_ = time_zone.offsetFromUtc(first);
    if (time_zone.hasTransitions()) {
        const auto transitions = time_zone.transitions(first, QDateTime::fromSecsSinceEpoch(to, utc));
        for (const QTimeZone::OffsetData& transition : transitions) {
            const std::int64_t at_utc = transition.atUtc.toSecsSinceEpoch();
            if (at_utc <= from) {
                initial_offset_ = transition.offsetFromUtc;
                continue;
            }
            change_at_.push_back(at_utc);
            offset_after_.push_back(transition.offsetFromUtc);
        }
    } else {
        // A zone backend without a transition list: ask the zone for every instant (slow but exact).
        from_ = 0;
        to_ = -1;
    }
}

// Outside the window the zone is built and asked per call. Inside it, cursor_ counts the
// transitions at or before `utc`: ascending calls only step forward, while a smaller instant than
// the last restarts the count by binary search. With changes at [100, 200], utc 150 gives cursor 1
// and offset_after_[0]; a later utc 50 gives cursor 0 and the starting offset.
std::int64_t ExchangeClock::offset_at(std::int64_t utc) {
    if (!use_zone_) {
        return fixed_offset_;
    }
    if (utc < from_ || utc > to_) {
        const QTimeZone time_zone(QByteArray(zone_.data(), static_cast<qsizetype>(zone_.size())));
        return time_zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utc, QTimeZone(0)));
    }
    if (utc < last_utc_) {
        cursor_ = static_cast<std::size_t>(std::upper_bound(change_at_.begin(), change_at_.end(), utc) -
                                           change_at_.begin());
    }
    while (cursor_ < change_at_.size() && change_at_[cursor_] <= utc) {
        ++cursor_;
    }
    last_utc_ = utc;
    return cursor_ == 0 ? initial_offset_ : offset_after_[cursor_ - 1];
}

// Local time as seconds since the epoch on the exchange's wall clock, e.g. UTC plus 32400 for a
// zone nine hours ahead.
std::int64_t ExchangeClock::local_seconds(std::int64_t utc) { return utc + offset_at(utc); }

}  // namespace morvik::net
