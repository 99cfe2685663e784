#include "morvik/net/chart_client.h"

#include <cmath>
#include <cstdio>

#include <QByteArray>
#include <QtGlobal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "loopback_server.h"
#include "support/temp_dir.h"

namespace morvik::net {
namespace {

using morvik::testing::CannedAnswer;
using morvik::testing::LoopbackServer;
using morvik::testing::reply;
using ::testing::HasSubstr;

// Reads a recorded response from MORVIK_FIXTURES_DIR. crafted, below, reads the hand-made bodies
// kept in the net folder of the test data dir.
std::string fixture_file(const std::string& name) {
    return morvik::testing::read_file(std::filesystem::path(MORVIK_FIXTURES_DIR) / name);
}

std::string crafted(const std::string& name) {
    return morvik::testing::read_file(std::filesystem::path(MORVIK_TEST_DATA_DIR) / "net" / name);
}

// A recorded fixture as served: the body, and the status it was recorded with.
struct Recorded {
    int status = 200;
    std::string body;
};

// A .recording.json file is an envelope. Its status is served as recorded, and its bodyJson is
// serialized again with dump(), so the served text and the text later compared in
// expect_rows_match_fixture are the same string. Any other file is served verbatim with 200.
Recorded recorded(const std::string& name) {
    const std::string text = fixture_file(name);
    if (name.ends_with(".recording.json")) {
        const auto envelope = nlohmann::json::parse(text);
        return {envelope["response"]["status"].get<int>(), envelope["response"]["bodyJson"].dump()};
    }
    return {200, text};
}

// Turns a day key into YYYY-MM-DD by dividing it by 86400 seconds. For example, 1704326400 / 86400
// = 19726 days, which is 2024-01-04. The 16-byte buffer holds the 10 characters and the
// terminator.
std::string date_of(std::int64_t key) {
    using namespace std::chrono;
    const year_month_day date{sys_days{days{key / 86400}}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// Fixes the client's clock at now, 1900000000 by default, so windows that run up to now give the
// same request every time. The 50 ms rate-limit pause keeps the retry cases fast.
ChartClientOptions options_for(const LoopbackServer& server, std::int64_t now = 1900000000) {
    ChartClientOptions options;
    options.base_urls = {server.base_url()};
    options.connect_timeout = std::chrono::milliseconds(2000);
    options.request_timeout = std::chrono::milliseconds(5000);
    options.rate_limit_pause = std::chrono::milliseconds(50);
    options.now = [now] { return now; };
    return options;
}

// A daily date-range query; leaving out end asks for bars up to now.
DateRangeQuery daily(std::string start, std::optional<std::string> end = std::nullopt) {
    return {.start = std::move(start), .end = std::move(end), .interval = "1d"};
}

// A period query for 730 days of hourly bars, with no start or end date.
const PeriodQuery HOURLY_730D{.period = "730d", .interval = "1h"};

// Treats two NaNs as equal, since NaN == NaN is false and null cells turn into NaN.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// One recorded response: the query sent, the fixed now, the row count expected and the first and
// last dates. When gzip is set, the compressed copy of the body is served instead.
struct FixtureCase {
    const char* file;
    MarketDataQuery query;
    std::int64_t now;
    std::size_t rows;
    std::string first;
    std::string last;
    std::vector<std::size_t> source_rows;  // the fixture row behind each result row; empty: all, in order
    bool gzip;
};

// Every value of a result row must be the fixture's value at the row it came from.
void expect_rows_match_fixture(const FetchedBars& bars, const std::string& body,
                               const std::vector<std::size_t>& source_rows) {
    // Only the first result and its first quote block are read.
    const auto json = nlohmann::json::parse(body);
    const auto& result = json["chart"]["result"][0];
    const auto& quote = result["indicators"]["quote"][0];
    // Null cells stand for missing prices and are expected as NaN in the bars.
    const auto value = [](const nlohmann::json& cell) {
        return cell.is_null() ? std::nan("") : cell.get<double>();
    };
    // Without an adjclose block, the adjusted close must equal the close.
    const bool has_adj = result["indicators"].contains("adjclose");
    for (std::size_t row = 0; row < bars.time.size(); ++row) {
        const std::size_t source = source_rows.empty() ? row : source_rows[row];
        SCOPED_TRACE("row " + std::to_string(row) + " from fixture row " + std::to_string(source));
        EXPECT_TRUE(same((*bars.open)[row], value(quote["open"][source])));
        EXPECT_TRUE(same((*bars.high)[row], value(quote["high"][source])));
        EXPECT_TRUE(same((*bars.low)[row], value(quote["low"][source])));
        EXPECT_TRUE(same((*bars.close)[row], value(quote["close"][source])));
        const double adj = has_adj ? value(result["indicators"]["adjclose"][0]["adjclose"][source])
                                   : value(quote["close"][source]);
        EXPECT_TRUE(same((*bars.adj_close)[row], adj));
        const auto& volume = quote["volume"][source];
        // A null volume is expected as 0, not as a missing value.
        EXPECT_EQ((*bars.volume)[row], volume.is_null() ? 0 : volume.get<std::int64_t>());
        // Keys must rise strictly, so no duplicate day or out-of-order row may survive.
        if (row > 0) {
            EXPECT_LT(bars.time[row - 1], bars.time[row]);
        }
    }
}

TEST(ChartClient, TurnsEveryRecordedResponseIntoTheExpectedBars) {
    const std::vector<FixtureCase> cases = {
        // The last bar is the live day stamped 16:00:01; it keeps its session date.
        {"daily-us-equity-aapl-6mo-live-bar.json",
         daily("2025-04-30"),
         1761768061,
         127,
         "2025-04-30",
         "2025-10-29",
         {},
         false},
        {"daily-us-equity-aapl-split-dividend-2020.recording.json",
         daily("2020-08-31", "2020-11-07"),
         1740000000,
         49,
         "2020-08-31",
         "2020-11-06",
         {},
         false},
        // Yahoo returns a bar at period2; the exclusive end drops it.
        {"daily-crypto-btc-usd.recording.json",
         daily("2020-01-01", "2020-01-03"),
         1740000000,
         2,
         "2020-01-01",
         "2020-01-02",
         {0, 1},
         false},
        {"daily-fx-eurusd-x.recording.json",
         daily("2020-01-01", "2020-01-03"),
         1740000000,
         2,
         "2020-01-01",
         "2020-01-02",
         {0, 1},
         false},
        {"daily-futures-gc-f.recording.json",
         daily("2020-01-01", "2020-01-03"),
         1740000000,
         1,
         "2020-01-02",
         "2020-01-02",
         {0},
         false},
        {"daily-fx-eurusd-x-range1d-live-bar.json",
         daily("2023-11-21"),
         1700570500,
         1,
         "2023-11-21",
         "2023-11-21",
         {0},
         false},
        {"daily-index-gspc-range1d-live-bar.json",
         daily("2024-02-29"),
         1709232400,
         1,
         "2024-02-29",
         "2024-02-29",
         {0},
         false},
        // Two days with every field null are dropped; the live day stays.
        {"daily-de-equity-gs2c-de-all-null-rows.json",
         daily("2025-09-25"),
         1759322000,
         3,
         "2025-09-25",
         "2025-10-01",
         {0, 1, 4},
         false},
        {"daily-index-gspc-2023-2024.json",
         daily("2023-01-03", "2024-03-01"),
         1709232400,
         291,
         "2023-01-03",
         "2024-02-29",
         {},
         true},
        {"daily-empty-no-timestamp-lucyw.recording.json",
         daily("2024-01-01", "2024-01-02"),
         1740000000,
         0,
         "",
         "",
         {},
         false},
        {"hourly-empty-no-timestamp-aapl.json", HOURLY_730D, 1740000000, 0, "", "", {}, false},
        {"error-404-unknown-symbol.json", daily("1998-04-01"), 1740000000, 0, "", "", {}, false},
        {"error-400-start-after-end-eurusd-x.json",
         daily("2023-01-01", "2023-01-02"),
         1740000000,
         0,
         "",
         "",
         {},
         false},
    };
    // Every case gets its own server and client, and each must make exactly one request.
    for (const FixtureCase& fixture : cases) {
        SCOPED_TRACE(fixture.file);
        Recorded served = recorded(fixture.file);
        const std::string file = fixture.file;
        // The error fixtures are plain files that recorded() serves with 200, so their status is
        // set here from the file name.
        if (file.starts_with("error-404")) {
            served.status = 404;
        } else if (file.starts_with("error-400")) {
            served.status = 400;
        }
        LoopbackServer server;
        CannedAnswer answer = reply(served.status, served.body);
        // The gzip case serves the compressed copy with a Content-Encoding header. served.body
        // still holds the plain JSON used for the row comparison, so the client must inflate the
        // body to pass.
        if (fixture.gzip) {
            answer = reply(200, fixture_file("daily-index-gspc-2023-2024.body.gz"))
                         .with_header("Content-Encoding", "gzip");
        }
        server.answer(answer);
        const ChartClient client(options_for(server, fixture.now));
        const FetchedBars bars = client.download("TICKER", fixture.query);
        ASSERT_EQ(bars.time.size(), fixture.rows);
        EXPECT_EQ(server.requests().size(), 1U);
        // Empty results, whether from no timestamps or from a 404 or 400, have no dates to check.
        if (fixture.rows == 0) {
            continue;
        }
        EXPECT_EQ(date_of(bars.time.front()), fixture.first);
        EXPECT_EQ(date_of(bars.time.back()), fixture.last);
        // Daily bars are keyed at midnight UTC of the exchange's calendar date, whatever time the
        // session was stamped with.
        for (const std::int64_t key : bars.time) {
            EXPECT_EQ(key % 86400, 0) << "daily keys are midnight UTC";
        }
        expect_rows_match_fixture(bars, served.body, fixture.source_rows);
    }
}

// Crafted bodies with sessions that open near midnight UTC, where the UTC date and the exchange
// date differ; the keys must follow the exchange date.
TEST(ChartClient, KeysDailyBarsByTheExchangeCalendarDate) {
    struct Case {
        const char* file;
        DateRangeQuery query;
        std::vector<std::string> dates;
    };
    const std::vector<Case> cases = {
        // Tokyo sessions open at 00:00 UTC; the day before the start and the exclusive end are left out.
        {"daily-tokyo-7203-t.json", daily("2024-01-05", "2024-01-10"), {"2024-01-05", "2024-01-09"}},
        // Sydney's summer sessions open at 23:00 UTC the day before.
        {"daily-sydney-bhp-ax.json", daily("2024-01-15"), {"2024-01-15", "2024-01-16", "2024-01-17"}},
        // Sessions stamped 23:00 and 22:00 local time belong to the next day.
        {"daily-sao-paulo-midnight-slip.json",
         daily("2018-11-01"),
         {"2018-11-01", "2018-11-05", "2018-11-06", "2018-11-07"}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.file);
        LoopbackServer server;
        server.answer(reply(200, crafted(item.file)));
        const ChartClient client(options_for(server));
        const FetchedBars bars = client.download("X", item.query);
        std::vector<std::string> dates;
        for (const std::int64_t key : bars.time) {
            dates.push_back(date_of(key));
        }
        EXPECT_EQ(dates, item.dates);
    }
}

TEST(ChartClient, KeysHourlyBarsByTheirStartInstantAcrossAClockChange) {
    LoopbackServer server;
    server.answer(reply(200, crafted("hourly-eurusd-x-clock-change.json")));
    // Now is fixed at 1711900000, after the last bar, so no bar is cut as live. The keys are UTC
    // start instants: they stay whole hours apart even though the local clock changes. The gaps at
    // +2 h and +3 h are the dropped empty hours.
    const ChartClient client(options_for(server, 1711900000));
    const FetchedBars bars = client.download("EURUSD=X", HOURLY_730D);
    // 2024-03-30 22:00Z onwards, hourly; the two empty hours are gone, the one with a null High stays.
    const std::int64_t first = 1711836000;
    EXPECT_EQ(bars.time, (std::vector<std::int64_t>{first, first + 3600, first + 4 * 3600, first + 5 * 3600,
                                                    first + 6 * 3600}));
    ASSERT_EQ(bars.time.size(), 5U);
    // Index 3 is first + 5 h, the hour with a null High. It stays, holding NaN, because its other
    // prices exist.
    EXPECT_TRUE(std::isnan((*bars.high)[3]));
    EXPECT_DOUBLE_EQ((*bars.close)[3], 1.089);
    // With no adjusted close in this body, adj_close equals close, and every volume comes back as
    // 0.
    EXPECT_EQ(*bars.adj_close, *bars.close);
    EXPECT_EQ(*bars.volume, (std::vector<std::int64_t>(5, 0)));
}

// The server repeats its single answer for all four downloads; only the recorded requests matter
// here.
TEST(ChartClient, AsksForAWindowOneDayWiderWithItsOwnUserAgent) {
    LoopbackServer server;
    server.answer(reply(200, crafted("daily-tokyo-7203-t.json")));
    const ChartClient client(options_for(server, 1900000000));
    (void)client.download("^GSPC", daily("2024-01-05", "2024-01-10"));
    (void)client.download("GC=F", daily("2024-01-05"));
    (void)client.download("EURUSD=X", HOURLY_730D);
    (void)client.download("7203.T", daily("2024-01-05", "2100-01-01"));

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 4U);
    using Params = std::multimap<std::string, std::string>;
    // These parameters go with every request; with() adds them to the ones each case expects.
    const Params common = {{"includePrePost", "false"}, {"events", "div,splits,capitalGains"}};
    auto with = [&](Params extra) {
        extra.insert(common.begin(), common.end());
        return extra;
    };
    EXPECT_THAT(seen[0].target, ::testing::StartsWith("/v8/finance/chart/%5EGSPC?"));
    // 1704326400 is 2024-01-04 and 1704931200 is 2024-01-11. The start of 01-05 is asked for one
    // day early, and the exclusive end of 01-10 one day late.
    EXPECT_EQ(
        seen[0].params,
        with({{"period1", "1704326400"}, {"period2", "1704931200"}, {"interval", "1d"}}));  // 01-04, 01-11
    EXPECT_THAT(seen[1].target, ::testing::StartsWith("/v8/finance/chart/GC%3DF?"));
    // With no end, period2 is the fixed now, 1900000000.
    EXPECT_EQ(seen[1].params,
              with({{"period1", "1704326400"}, {"period2", "1900000000"}, {"interval", "1d"}}));
    EXPECT_THAT(seen[2].target, ::testing::StartsWith("/v8/finance/chart/EURUSD%3DX?"));
    // A period query sends range instead of period1 and period2.
    EXPECT_EQ(seen[2].params, with({{"range", "730d"}, {"interval", "1h"}}));
    // The dot in 7203.T is unreserved and stays as typed, while the ^ and = above were
    // percent-encoded.
    EXPECT_THAT(seen[3].target, ::testing::StartsWith("/v8/finance/chart/7203.T?"));
    EXPECT_EQ(seen[3].params.find("period2")->second, "1900000000") << "an end in the future asks up to now";
    // Every request carries the client's own User-Agent and offers gzip.
    for (const auto& request : seen) {
        EXPECT_EQ(request.user_agent, "Mozilla/5.0 (compatible; VantriDataTool/1.0.1)");
        EXPECT_THAT(request.accept_encoding, HasSubstr("gzip"));
    }
}

TEST(ChartClient, KeepsATypedSymbolInsideItsPathSegment) {
    LoopbackServer server;
    server.answer(reply(404, "{}"));
    const ChartClient client(options_for(server));
    // The symbol holds a slash, query and fragment marks, a space, a percent sign and CR LF. All
    // of them must be percent-encoded, so that the server decodes the path back to the exact
    // symbol and sees no extra parameters or header lines.
    const std::string symbol = "../../x?interval=5m&range=max#frag /%\r\nHost: evil";
    // The 404 answer becomes an empty table, not a failure.
    EXPECT_TRUE(client.download(symbol, daily("2024-01-05", "2024-01-10")).empty());
    (void)client.download("..", daily("2024-01-05", "2024-01-10"));

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].path, "/v8/finance/chart/" + symbol);
    EXPECT_THAT(seen[0].target,
                ::testing::StartsWith("/v8/finance/chart/..%2F..%2Fx%3Finterval%3D5m%26range%3Dmax%23"
                                      "frag%20%2F%25%0D%0AHost%3A%20evil?period1="));
    // Only the client's own interval of 1d is sent, and no range, so nothing from the symbol
    // reached the query string.
    EXPECT_EQ(seen[0].params.count("interval"), 1U);
    EXPECT_EQ(seen[0].params.find("interval")->second, "1d");
    EXPECT_EQ(seen[0].params.count("range"), 0U);
    // A symbol of just .. is sent as %2E%2E, so it cannot be read as a parent-directory segment.
    EXPECT_THAT(seen[1].target, ::testing::StartsWith("/v8/finance/chart/%2E%2E?"));
}

// One scripted fault: the answers in order, the failure kind expected (or none, for an empty
// table), how many requests the client may make, and the timeout and body cap it runs with.
struct FaultCase {
    const char* name;
    std::vector<CannedAnswer> answers;
    std::optional<FetchFailureKind> failure;  // absent: an empty table
    std::size_t requests;
    std::chrono::milliseconds timeout;
    std::size_t body_cap;
};

TEST(ChartClient, AnswersNoDataWithAnEmptyTableAndEveryOtherFaultWithItsOwnFailure) {
    const std::string valid = crafted("daily-tokyo-7203-t.json");
    // 5000 bytes is five times the 1000-byte cap used by the two body-cap cases, which send it
    // once with Content-Length and once chunked.
    const std::string big(5000, ' ');
    // A 422 with this text, for an hourly window outside the last 730 days, counts as no data.
    const std::string no_hourly_data =
        R"({"chart":{"result":null,"error":{"code":"Unprocessable Entity","description":"1h data not available for )"
        R"(startTime=1 and endTime=2. The requested range must be within the last 730 days."}}})";
    const std::string bad_interval =
        R"({"chart":{"result":null,"error":{"code":"Bad Request","description":"Invalid interval"}}})";
    const std::string internal =
        R"({"chart":{"result":null,"error":{"code":"Internal","description":"boom"}}})";
    const std::string html = "<html><body>Will be right back</body></html>";
    // The usual request timeout; only the slow-server case lowers it, to 300 ms against a 3000 ms
    // delay.
    const auto normal = std::chrono::milliseconds(5000);
    const auto no_data = std::optional<FetchFailureKind>();
    // Each case maps one kind of answer to one outcome: no data, HTTP error, rate limit, server
    // error, cut-off or bad body, timeout, oversized body, or redirect.
    const std::vector<FaultCase> cases = {
        {"404 with an HTML page", {reply(404, html)}, no_data, 1, normal, MAX_BODY_BYTES},
        {"422 for a window with no hourly data",
         {reply(422, no_hourly_data)},
         no_data,
         1,
         normal,
         MAX_BODY_BYTES},
        {"an empty body", {reply(200, "")}, no_data, 1, normal, MAX_BODY_BYTES},
        {"400 for another reason",
         {reply(400, bad_interval)},
         FetchFailureKind::HttpError,
         1,
         normal,
         MAX_BODY_BYTES},
        {"403 in plain text",
         {reply(403, "Forbidden")},
         FetchFailureKind::HttpError,
         1,
         normal,
         MAX_BODY_BYTES},
        {"200 carrying an error",
         {reply(200, internal)},
         FetchFailureKind::HttpError,
         1,
         normal,
         MAX_BODY_BYTES},
        {"429 twice",
         {reply(429, "Too Many Requests"), reply(429, "Edge: Too Many Requests")},
         FetchFailureKind::RateLimited,
         2,
         normal,
         MAX_BODY_BYTES},
        {"500", {reply(500, html)}, FetchFailureKind::ServerError, 1, normal, MAX_BODY_BYTES},
        {"a body cut short",
         {reply(200, valid.substr(0, 300)).cut_short_of(valid.size())},
         FetchFailureKind::Interrupted,
         1,
         normal,
         MAX_BODY_BYTES},
        {"garbage", {reply(200, html)}, FetchFailureKind::UnexpectedBody, 1, normal, MAX_BODY_BYTES},
        {"a truncated document",
         {reply(200, valid.substr(0, valid.size() - 40))},
         FetchFailureKind::UnexpectedBody,
         1,
         normal,
         MAX_BODY_BYTES},
        {"a slow server",
         {reply(200, valid).after(std::chrono::milliseconds(3000))},
         FetchFailureKind::Timeout,
         1,
         std::chrono::milliseconds(300),
         MAX_BODY_BYTES},
        {"a declared body over the cap", {reply(200, big)}, FetchFailureKind::BodyTooLarge, 1, normal, 1000},
        {"a chunked body over the cap",
         {reply(200, big).in_chunks()},
         FetchFailureKind::BodyTooLarge,
         1,
         normal,
         1000},
        {"a redirect to another scheme",
         {reply(302, "").with_header("Location", "ftp://127.0.0.1/x")},
         FetchFailureKind::Redirect,
         1,
         normal,
         MAX_BODY_BYTES},
        {"endless redirects",
         {reply(302, "").with_header("Location", "/again")},
         FetchFailureKind::Redirect,
         6,
         normal,
         MAX_BODY_BYTES},
    };
    for (const FaultCase& fault : cases) {
        SCOPED_TRACE(fault.name);
        LoopbackServer server;
        for (const CannedAnswer& answer : fault.answers) {
            server.answer(answer);
        }
        ChartClientOptions options = options_for(server);
        options.request_timeout = fault.timeout;
        options.max_body_bytes = fault.body_cap;
        const ChartClient client(options);
        const auto started = std::chrono::steady_clock::now();
        // An absent failure means the download must end quietly with an empty table.
        if (!fault.failure) {
            EXPECT_TRUE(client.download("7203.T", daily("2024-01-05")).empty());
        } else {
            try {
                (void)client.download("7203.T", daily("2024-01-05"));
                // Reached only if download returned instead of throwing.
                ADD_FAILURE() << "no failure";
            } catch (const FetchError& error) {
                EXPECT_EQ(error.kind(), *fault.failure) << error.what();
                // Every failure message starts with a fixed prefix that names the symbol.
                EXPECT_THAT(error.what(),
                            ::testing::StartsWith("7203.T の価格データを取得できませんでした。"));
            }
        }
        // Each case must end within 3 s. For the slow server, this holds only if the 300 ms
        // timeout fires before the 3000 ms delay ends.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
        // The count shows retries: 2 for 429 twice (one retry), 6 for endless redirects (the first
        // request and five follows), and 1 for every other case.
        EXPECT_EQ(server.requests().size(), fault.requests);
    }
}

TEST(ChartClient, NamesTheCauseInItsMessages) {
    LoopbackServer server;
    server.answer(reply(
        400, R"({"chart":{"result":null,"error":{"code":"Bad Request","description":"Invalid interval"}}})"));
    const ChartClient client(options_for(server));
    try {
        (void)client.download("AAPL", daily("2024-01-05"));
        FAIL() << "no failure";
    } catch (const morvik::UserError& error) {
        // The message names the HTTP status and the description from the body's error object.
        EXPECT_THAT(error.what(), HasSubstr("HTTP 400"));
        EXPECT_THAT(error.what(), HasSubstr("Invalid interval"));
    }
}

TEST(ChartClient, RetriesOnceAfterAPauseWhenRateLimited) {
    LoopbackServer server;
    server.answer(reply(429, "Too Many Requests"));
    server.answer(reply(200, crafted("daily-tokyo-7203-t.json")));
    ChartClientOptions options = options_for(server);
    options.rate_limit_pause = std::chrono::milliseconds(200);
    const ChartClient client(options);
    const auto started = std::chrono::steady_clock::now();
    // The four rows from 2024-01-04 come from the second answer, after one 429.
    EXPECT_EQ(client.download("7203.T", daily("2024-01-04")).time.size(), 4U);
    // The retry must wait at least the 200 ms pause set above.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
    EXPECT_EQ(server.requests().size(), 2U);
}

TEST(ChartClient, FollowsARedirectWithinHttp) {
    LoopbackServer server;
    server.answer(reply(301, "").with_header("Location", "/moved/chart"));
    server.answer(reply(200, crafted("daily-tokyo-7203-t.json")));
    const ChartClient client(options_for(server));
    EXPECT_EQ(client.download("7203.T", daily("2024-01-04")).time.size(), 4U);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2U);
    // The relative Location is followed on the same server, so the second request goes to its
    // path.
    EXPECT_EQ(seen[1].path, "/moved/chart");
}

TEST(ChartClient, AsksTheSecondHostWhenTheFirstFails) {
    LoopbackServer second;
    second.answer(reply(200, crafted("daily-tokyo-7203-t.json")));
    {
        // The failing server lives only in this block, so it is stopped before the refused-port
        // case below.
        LoopbackServer failing;
        failing.answer(reply(503, "<html>down</html>"));
        ChartClientOptions options = options_for(second);
        options.base_urls = {failing.base_url(), second.base_url()};
        // A 503 from the first base URL moves the client on to the second.
        EXPECT_EQ(ChartClient(options).download("7203.T", daily("2024-01-04")).time.size(), 4U);
        EXPECT_EQ(failing.requests().size(), 1U);
    }
    ChartClientOptions options = options_for(second);
    // A port with no listener refuses the connection, and the client again falls back to the
    // second host.
    options.base_urls = {"http://127.0.0.1:" + std::to_string(morvik::testing::unused_loopback_port()),
                         second.base_url()};
    EXPECT_EQ(ChartClient(options).download("7203.T", daily("2024-01-04")).time.size(), 4U);
    // Each of the two downloads made one request to the second server.
    EXPECT_EQ(second.requests().size(), 2U);
}

TEST(ChartClient, ReportsARefusedConnection) {
    ChartClientOptions options;
    // Only the base URL is set, and it points at a port with no listener.
    options.base_urls = {"http://127.0.0.1:" + std::to_string(morvik::testing::unused_loopback_port())};
    try {
        (void)ChartClient(options).download("BTC-USD", daily("2024-01-04"));
        FAIL() << "no failure";
    } catch (const FetchError& error) {
        // The error gives the Connection kind and names both the symbol and the host that refused.
        EXPECT_EQ(error.kind(), FetchFailureKind::Connection);
        EXPECT_THAT(error.what(), HasSubstr("BTC-USD"));
        EXPECT_THAT(error.what(), HasSubstr("127.0.0.1"));
    }
}

TEST(ChartClient, TakesItsBaseUrlFromTheEnvironment) {
    LoopbackServer server;
    server.answer(reply(200, crafted("daily-tokyo-7203-t.json")));
    ASSERT_TRUE(
        qputenv(BASE_URL_ENVIRONMENT_VARIABLE, QByteArray::fromStdString(server.base_url() + "/mirror/")));
    const ChartClientOptions options = default_chart_client_options();
    const auto client = make_chart_client();
    qunsetenv(BASE_URL_ENVIRONMENT_VARIABLE);
    EXPECT_EQ(options.base_urls, std::vector<std::string>{server.base_url() + "/mirror/"});
    EXPECT_EQ(client->download("7203.T", daily("2024-01-04")).time.size(), 4U);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1U);
    // The path prefix of the base URL is kept, and its trailing slash is not doubled.
    EXPECT_THAT(seen[0].path, ::testing::StartsWith("/mirror/v8/finance/chart/7203.T"));

    // With the variable unset, the defaults are the two public hosts, in this order.
    const ChartClientOptions defaults = default_chart_client_options();
    EXPECT_EQ(defaults.base_urls, (std::vector<std::string>{"https://query2.finance.yahoo.com",
                                                            "https://query1.finance.yahoo.com"}));
}

TEST(ChartClient, RecognisesTheConsentHost) {
    EXPECT_TRUE(is_consent_url("https://consent.yahoo.com/v2/collectConsent?sessionId=1"));
    // Host matching ignores case and the port, and accepts subdomains of the consent host, but not
    // hosts that only start or end with similar text.
    EXPECT_TRUE(is_consent_url("https://GUCE.Consent.Yahoo.com:443/x"));
    EXPECT_FALSE(is_consent_url("https://query2.finance.yahoo.com/v8/finance/chart/A"));
    EXPECT_FALSE(is_consent_url("https://notconsent.yahoo.com/"));
    EXPECT_FALSE(is_consent_url("https://consent.yahoo.com.example/"));
}

TEST(ChartClient, RefusesQueriesItCannotAskFor) {
    LoopbackServer server;
    const ChartClient client(options_for(server));
    // Month 13, an hourly interval with a date range, and an empty symbol are all refused before
    // any request.
    EXPECT_THROW((void)client.download("AAPL", daily("2024-13-01")), morvik::UserError);
    EXPECT_THROW(
        (void)client.download("AAPL", DateRangeQuery{.start = "2024-01-01", .end = {}, .interval = "1h"}),
        morvik::UserError);
    EXPECT_THROW((void)client.download("", daily("2024-01-01")), morvik::UserError);
    EXPECT_TRUE(server.requests().empty());
    // A start after now cannot have bars yet.
    EXPECT_TRUE(client.download("AAPL", daily("2040-01-01")).empty());
    // A start after the fixed now gives an empty table, still without a request.
    EXPECT_TRUE(server.requests().empty());
}

TEST(EncodePathSegment, EncodesAllButUnreservedCharacters) {
    EXPECT_EQ(encode_path_segment("^GSPC"), "%5EGSPC");
    EXPECT_EQ(encode_path_segment("GC=F"), "GC%3DF");
    EXPECT_EQ(encode_path_segment("7203.T"), "7203.T");
    EXPECT_EQ(encode_path_segment("BTC-USD"), "BTC-USD");
    // A lone dot is encoded even though dot is unreserved, while the dot inside 7203.T stays.
    EXPECT_EQ(encode_path_segment("."), "%2E");
    // Non-ASCII text is encoded byte by byte in its UTF-8 form.
    EXPECT_EQ(encode_path_segment("トヨタ"), "%E3%83%88%E3%83%A8%E3%82%BF");
}

}  // namespace
}  // namespace morvik::net
