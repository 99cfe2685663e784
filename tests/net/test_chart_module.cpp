/*
 * Checks the market-data client that loads the chart component from a list of candidate paths.
 * Loading waits for the first download, and a candidate that does not exist is passed over. When
 * no candidate loads, the download fails with a fixed ProcessingError message.
 */
#include "morvik/market_data_module.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QByteArray>
#include <QtGlobal>

#include "loopback_server.h"
#include "morvik/downloader.h"
#include "morvik/errors.h"
#include "morvik/net/chart_client.h"
#include "support/temp_dir.h"

namespace {

using morvik::DateRangeQuery;
using morvik::ModuleMarketDataClient;
using morvik::testing::LoopbackServer;
using morvik::testing::reply;

std::string tokyo_body() {
    return morvik::testing::read_file(std::filesystem::path(MORVIK_TEST_DATA_DIR) / "net" /
                                      "daily-tokyo-7203-t.json");
}

TEST(MarketDataModule, LoadsTheChartClientAtTheFirstDownload) {
    LoopbackServer server;
    server.answer(reply(200, tokyo_body()));
    ASSERT_TRUE(
        qputenv(morvik::net::BASE_URL_ENVIRONMENT_VARIABLE, QByteArray::fromStdString(server.base_url())));
    // The first candidate does not exist, so the client must go on to the built component.
    const ModuleMarketDataClient client(std::vector<std::filesystem::path>{
        std::filesystem::path("no-such-folder") / "component", MORVIK_CHART_MODULE_PATH});
    // Nothing is fetched while the client is only being constructed.
    EXPECT_TRUE(server.requests().empty());
    const morvik::FetchedBars bars =
        client.download("7203.T", DateRangeQuery{"2024-01-04", std::nullopt, "1d"});
    const morvik::FetchedBars again =
        client.download("7203.T", DateRangeQuery{"2024-01-04", std::nullopt, "1d"});
    // The variable is unset only after both downloads.
    qunsetenv(morvik::net::BASE_URL_ENVIRONMENT_VARIABLE);
    EXPECT_EQ(bars.time.size(), 4U);
    EXPECT_EQ(again.time, bars.time);
    // Both downloads reach the server, so results are not cached between calls.
    EXPECT_EQ(server.requests().size(), 2U);
}

TEST(MarketDataModule, MissingComponentFailsTheDownloadWithItsMessage) {
    const morvik::testing::TempDir dir;
    // A file that is not a library at all counts as missing too.
    morvik::testing::write_file(dir.path() / "broken-component", "not a library");
    const ModuleMarketDataClient client(
        std::vector<std::filesystem::path>{dir.path() / "absent-component", dir.path() / "broken-component"});
    try {
        (void)client.download("AAPL", DateRangeQuery{"2024-01-04", std::nullopt, "1d"});
        FAIL() << "a missing component must fail the download";
    } catch (const morvik::ProcessingError& error) {
        // The message is exactly the fixed text for a missing component.
        EXPECT_EQ(std::string(error.what()), morvik::MARKET_DATA_MISSING_MESSAGE);
    }
}

}  // namespace
