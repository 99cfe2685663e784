/*
 * Tests the chart parsing steps one at a time. ExchangeClock turns UTC instants into
 * exchange-local seconds. read_chart turns a body into a RawChart or throws ChartFormatError.
 * shape_daily and shape_intraday turn a RawChart into FetchedBars for a window. Expectations come
 * from crafted bodies, small inline JSON, and Qt's time-zone database as the reference.
 */
#include "morvik/net/chart_parser.h"

#include <cmath>
#include <cstdio>
#include <random>

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace morvik::net {
namespace {

using namespace std::chrono;

std::string crafted(const std::string& name) {
    return morvik::testing::read_file(std::filesystem::path(MORVIK_TEST_DATA_DIR) / "net" / name);
}

std::string date_of(std::int64_t key) {
    const year_month_day date{sys_days{days{key / 86400}}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::vector<std::string> dates_of(const FetchedBars& bars) {
    std::vector<std::string> dates;
    for (const std::int64_t key : bars.time) {
        dates.push_back(date_of(key));
    }
    return dates;
}

// Builds a calendar day for the start and end bounds of shape_daily.
sys_days day(int y, unsigned m, unsigned d) { return sys_days{year{y} / month{m} / d}; }

TEST(ExchangeClock, MatchesTheTimeZoneDatabaseAcrossClockChanges) {
    const std::int64_t from = 1262304000;  // 2010-01-01
    const std::int64_t to = 1735689600;    // 2025-01-01
    for (const char* zone : {"America/New_York", "Europe/London", "Australia/Sydney", "Asia/Tokyo",
                             "America/Sao_Paulo", "Asia/Kolkata", "UTC"}) {
        SCOPED_TRACE(zone);
        const QTimeZone reference{QByteArray(zone)};
        // The clock is told the span it will be asked about, here 2010 to 2025.
        ExchangeClock clock(zone, std::nullopt, from, to);
        // Every 37 minutes for fifteen years, ascending, then a shuffled sample.
        std::vector<std::int64_t> instants;
        // A step of 37 minutes (2220 s) lands at shifting minutes of the hour across the fifteen
        // years.
        for (std::int64_t t = from; t < to; t += 37 * 60) {
            instants.push_back(t);
        }
        // The first 5000 instants are added again in an order fixed by seed 42, so lookups that
        // jump backwards are checked too and any failure repeats.
        std::mt19937 shuffle(42);
        std::vector<std::int64_t> sample(instants.begin(), instants.begin() + 5000);
        std::shuffle(sample.begin(), sample.end(), shuffle);
        instants.insert(instants.end(), sample.begin(), sample.end());
        std::size_t mismatches = 0;
        for (const std::int64_t t : instants) {
            // Qt's offset at the same UTC instant, added to it, gives the expected local seconds.
            const std::int64_t expected =
                t + reference.offsetFromUtc(QDateTime::fromSecsSinceEpoch(t, QTimeZone(0)));
            // Only the first four mismatches are reported in full; the count catches the rest.
            if (clock.local_seconds(t) != expected && ++mismatches < 5) {
                ADD_FAILURE() << "at " << t << ": " << clock.local_seconds(t) << " != " << expected;
            }
        }
        EXPECT_EQ(mismatches, 0U);
    }
}

TEST(ExchangeClock, FallsBackToTheFixedOffsetForAnUnknownZone) {
    // An unknown zone uses the given offset, so 100 becomes 100 + 32400. With no zone and no
    // offset, local time equals UTC.
    ExchangeClock clock("Mars/Olympus_Mons", 32400, 0, 1000000);
    EXPECT_EQ(clock.local_seconds(100), 100 + 32400);
    ExchangeClock no_offset("", std::nullopt, 0, 1000000);
    EXPECT_EQ(no_offset.local_seconds(100), 100);
}

TEST(ExchangeClock, StaysExactOutsideTheAnnouncedSpan) {
    ExchangeClock clock("America/New_York", std::nullopt, 1704067200, 1704153600);  // one January day
    // 1720000000 lies in July, outside the one-day span, yet still gets the summer offset of -4 h.
    EXPECT_EQ(clock.local_seconds(1720000000), 1720000000 - 4 * 3600);              // July: EDT
}

TEST(ReadChart, KeepsEdgeRowsApartAndReadsInfinityTokens) {
    // The eight edge rows are read as they come, before any shaping.
    const RawChart chart = read_chart(crafted("daily-us-edge-rows.json"));
    ASSERT_EQ(chart.timestamp.size(), 8U);
    EXPECT_EQ(chart.time_zone, "America/New_York");
    // An infinity token reads as an infinite value, a null High as NaN and a null volume as 0.
    EXPECT_TRUE(std::isinf((*chart.adj_close)[5]));
    EXPECT_TRUE(std::isnan((*chart.high)[1]));
    EXPECT_EQ((*chart.volume)[1], 0);
}

TEST(ShapeDaily, AppliesTheRowRulesInOrder) {
    const FetchedBars bars =
        shape_daily(read_chart(crafted("daily-us-edge-rows.json")), day(2024, 3, 1), std::nullopt);
    // 03-05 is all null and 03-06 all zero: both dropped. 03-07 comes twice: the first row stays.
    // 03-11 comes twice as the last rows: the live row replaces the session row.
    EXPECT_EQ(dates_of(bars),
              (std::vector<std::string>{"2024-03-04", "2024-03-07", "2024-03-08", "2024-03-11"}));
    ASSERT_EQ(bars.time.size(), 4U);
    // The first of the two 03-07 rows is kept: its open is 11.25, and its null High stays NaN.
    EXPECT_DOUBLE_EQ((*bars.open)[1], 11.25);
    EXPECT_TRUE(std::isnan((*bars.high)[1]));
    EXPECT_EQ((*bars.volume)[1], 0);
    // The infinite adjusted close survives shaping.
    EXPECT_TRUE(std::isinf((*bars.adj_close)[2]));
    // The last row is the live one that replaced the session row for 03-11.
    EXPECT_DOUBLE_EQ((*bars.close)[3], 14.75);
    EXPECT_EQ((*bars.volume)[3], 4500);
}

TEST(ShapeDaily, KeepsOnlyDaysInsideTheWindow) {
    const RawChart chart = read_chart(crafted("daily-tokyo-7203-t.json"));
    // The start is inclusive and the end exclusive, so 01-10 is left out; a start after the last
    // bar gives an empty table.
    EXPECT_EQ(dates_of(shape_daily(chart, day(2024, 1, 5), day(2024, 1, 10))),
              (std::vector<std::string>{"2024-01-05", "2024-01-09"}));
    EXPECT_TRUE(shape_daily(chart, day(2024, 1, 11), std::nullopt).empty());
}

TEST(ShapeDaily, CopiesCloseWhenThereIsNoAdjustedClose) {
    const std::string body =
        R"({"chart":{"result":[{"meta":{"exchangeTimezoneName":"UTC"},"timestamp":[86400],)"
        R"("indicators":{"quote":[{"open":[1],"high":[2],"low":[0.5],"close":[1.5]}]}}],"error":null}})";
    // Timestamp 86400 is 1970-01-02, inside a window that starts 1970-01-01. adj_close copies the
    // close of 1.5, and with no volume array, volume stays absent.
    const FetchedBars bars = shape_daily(read_chart(body), day(1970, 1, 1), std::nullopt);
    ASSERT_EQ(bars.time.size(), 1U);
    EXPECT_EQ(*bars.adj_close, std::vector<double>{1.5});
    EXPECT_FALSE(bars.volume.has_value());
}

TEST(ShapeDaily, OrdersRowsDeliveredOutOfOrderAndKeepsTheFirstOfADay) {
    const std::string body =
        R"({"chart":{"result":[{"meta":{"exchangeTimezoneName":"UTC"},"timestamp":[259200,86400,172800,90000,100],)"
        R"("indicators":{"quote":[{"open":[3,1,2,9,8],"high":[3,1,2,9,8],"low":[3,1,2,9,8],"close":[3,1,2,9,8],)"
        R"("volume":[3,1,2,9,8]}]}}],"error":null}})";
    // Timestamps 259200, 86400, 172800, 90000 and 100 fall on 01-04, 01-02, 01-03, 01-02 and
    // 01-01. After sorting, 01-02 keeps the close of 1 from 86400, not the 9 from 90000, giving
    // closes 8, 1, 2, 3.
    const FetchedBars bars = shape_daily(read_chart(body), day(1970, 1, 1), std::nullopt);
    EXPECT_EQ(dates_of(bars),
              (std::vector<std::string>{"1970-01-01", "1970-01-02", "1970-01-03", "1970-01-04"}));
    EXPECT_EQ(*bars.close, (std::vector<double>{8, 1, 2, 3}));
}

TEST(ShapeIntraday, MergesALiveBarAndDropsBarsOutsideTheSession) {
    const RawChart chart = read_chart(crafted("hourly-aapl-live-subhour.json"));
    // now is 1709913180, which is after the live bar's start at 1709913127, so that bar is kept.
    const FetchedBars bars = shape_intraday(chart, 3600, 1709913180);
    // 08:30 is before the session, 16:00 at its end; the 10:52:07 bar belongs to the 10:30 bar.
    EXPECT_EQ(bars.time, (std::vector<std::int64_t>{1709821800, 1709843400, 1709908200, 1709911800}));
    ASSERT_EQ(bars.time.size(), 4U);
    // 1709913127 is 1327 s after the 1709911800 bar, inside its 3600 s step, so it merges into
    // that bar; these are the merged prices and volume.
    EXPECT_DOUBLE_EQ((*bars.open)[3], 175.0);
    EXPECT_DOUBLE_EQ((*bars.high)[3], 176.4);
    EXPECT_DOUBLE_EQ((*bars.low)[3], 174.9);
    EXPECT_DOUBLE_EQ((*bars.close)[3], 176.1);
    EXPECT_EQ(*bars.adj_close, *bars.close);
    EXPECT_EQ((*bars.volume)[3], 67);
}

TEST(ShapeIntraday, DropsBarsThatStartAtOrAfterNow) {
    const RawChart chart = read_chart(crafted("hourly-aapl-live-subhour.json"));
    const FetchedBars bars = shape_intraday(chart, 3600, 1709913127);  // the live bar's own start
    // A bar that starts exactly at now is dropped, so the last bar is the 1709911800 one with its
    // own close of 175.7.
    EXPECT_EQ(bars.time.back(), 1709911800);
    EXPECT_DOUBLE_EQ((*bars.close).back(), 175.7);
}

TEST(ReadChart, RejectsBodiesThatAreNotChartJson) {
    const std::string valid = crafted("daily-tokyo-7203-t.json");
    // Each body breaks the format: HTML, half a document, no chart key, two timestamps for one
    // close, a fractional timestamp, a price given as a string, and a bare array.
    for (const std::string& body : std::vector<std::string>{
             "<html><body>Will be right back</body></html>",
             valid.substr(0, valid.size() / 2),
             R"({"finance":{"result":null}})",
             R"({"chart":{"result":[{"timestamp":[1,2],"indicators":{"quote":[{"close":[1]}]}}]}})",
             R"({"chart":{"result":[{"timestamp":[1.5],"indicators":{"quote":[{"close":[1]}]}}]}})",
             R"({"chart":{"result":[{"timestamp":[1],"indicators":{"quote":[{"close":["1"]}]}}]}})",
             "[]",
         }) {
        SCOPED_TRACE(body.substr(0, 60));
        EXPECT_THROW((void)read_chart(body), ChartFormatError);
    }
}

TEST(ReadChart, ReadsTheErrorObject) {
    const RawChart chart =
        read_chart(R"({"chart":{"result":null,"error":{"code":"Not Found","description":"No data found"}}})");
    // An error object with a null result is read into the chart rather than thrown.
    EXPECT_FALSE(chart.has_result);
    ASSERT_TRUE(chart.error.has_value());
    EXPECT_EQ(chart.error->code, "Not Found");
    EXPECT_EQ(chart.error->description, "No data found");
}

}  // namespace
}  // namespace morvik::net
