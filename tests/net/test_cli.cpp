// End-to-end runs of vantri-data-cli against the loopback server.

#include <filesystem>
#include <string>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "loopback_server.h"
#include "support/temp_dir.h"

namespace {

using morvik::testing::LoopbackServer;
using morvik::testing::read_file;
using morvik::testing::reply;
using morvik::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// exit_code stays -1 when the child times out or ends abnormally, so no check against 0, 1 or 2
// can pass by accident.
struct CliRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// The child inherits the test's environment, with MORVIK_MARKET_DATA_URL set to the loopback
// server's base URL.
CliRun run_cli(const LoopbackServer& server, const std::filesystem::path& working_dir,
               const std::vector<std::string>& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MORVIK_MARKET_DATA_URL", QString::fromStdString(server.base_url()));
    process.setProcessEnvironment(environment);
    // The folder goes through UTF-16, so non-ASCII temporary paths reach QProcess without a
    // narrow-encoding round trip.
    process.setWorkingDirectory(QString::fromStdU16String(working_dir.u16string()));
    QStringList list;
    for (const std::string& argument : arguments) {
        list << QString::fromStdString(argument);
    }
    // Arguments go as separate list entries with no shell splitting. The value " 2025-10-15 "
    // therefore reaches the CLI with its spaces intact.
    process.start(QString::fromUtf8(VANTRI_DATA_CLI_PATH), list);
    CliRun run;
    // After 30 seconds the child is killed and given 5 more seconds to exit. ADD_FAILURE records a
    // non-fatal failure, and the default run (exit -1, empty output) is returned.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        ADD_FAILURE() << "vantri-data-cli did not finish";
        return run;
    }
    // A crash maps to -1 instead of whatever exitCode reports for an abnormal exit.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

// read_file returns an empty string for a missing file, so a wrong fixture name shows up as a
// content mismatch, not an exception.
std::string test_data(const std::string& relative) {
    return read_file(std::filesystem::path(MORVIK_TEST_DATA_DIR) / relative);
}

// The CSV file ends its lines the platform's way; the expected files are stored with LF.
std::string platform_lines(std::string text) {
#ifdef _WIN32
    // On Windows every LF gains a CR before it, so "a\nb\n" becomes "a\r\nb\r\n".
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
#else
    return text;
#endif
}

// Lines are split on LF and every CR is dropped, so output compares the same on each platform. For
// example, "a\r\nb\n" gives {"a", "b"}. A trailing newline adds no empty entry, but blank lines in
// the middle are kept.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// The path's UTF-8 bytes are copied into a std::string, matching the bytes the tests expect the
// CLI to print for non-ASCII paths.
std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// The lowercase symbol is saved as "AAPL" and joined to --name with an underscore. The path is the
// first stdout line, and the date range with the row count is the second.
TEST(VantriDataCli, SavesUsStockBarsAndPrintsThePathFirst) {
    LoopbackServer server;
    server.answer(reply(200, read_file(std::filesystem::path(MORVIK_FIXTURES_DIR) /
                                       "daily-us-equity-aapl-6mo-live-bar.json")));
    const TempDir folder;
    const auto out_dir = folder.path() / "out";
    const CliRun run = run_cli(server, folder.path(),
                               {"--market", "us_stock", "--symbol", "aapl", "--start", "2025-10-01", "--end",
                                " 2025-10-15 ", "--name", "Apple Inc", "--output-dir", utf8_of(out_dir)});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto saved = out_dir / "AAPL_Apple Inc.csv";
    EXPECT_EQ(lines_of(run.out),
              (std::vector<std::string>{utf8_of(saved), "2025-10-01 .. 2025-10-15, 11 rows"}));
    EXPECT_EQ(read_file(saved), platform_lines(test_data("cli/us_stock_aapl/expected.csv")));
    // The trimmed end became the exclusive bound a day later, widened by one more day.
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].params.find("period2")->second, "1760659200");  // 2025-10-17
}

// Without --output-dir the file lands in data/ under the working directory. Stdout gains a third
// line, the note about rebuilding the daily bars.
TEST(VantriDataCli, RebuildsForexDaysAndPrintsTheNote) {
    LoopbackServer server;
    server.answer(reply(200, test_data("net/hourly-eurusd-x-clock-change.json")));
    const TempDir folder;
    const CliRun run =
        run_cli(server, folder.path(), {"--market", "forex", "--symbol", "EURUSD", "--start", "2024-03-01"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto saved = folder.path() / "data" / "EURUSD.csv";
    EXPECT_EQ(lines_of(run.out),
              (std::vector<std::string>{utf8_of(saved), "2024-03-31 .. 2024-03-31, 1 rows",
                                        "note: 為替の日足は1時間足からNYクローズ基準で再集計しました。"}));
    EXPECT_EQ(read_file(saved), platform_lines(test_data("cli/forex_eurusd/expected.csv")));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1U);
    // EURUSD is requested with an encoded "=X" suffix as an hourly series over 730 days.
    // StartsWith allows for further query parameters.
    EXPECT_THAT(seen[0].target, StartsWith("/v8/finance/chart/EURUSD%3DX?range=730d&interval=1h"));
}

// Both runs use the same folder and server. The first, with no --invalid-ohlc choice, must leave
// no data folder behind, so the second run's output reflects only its own choice.
TEST(VantriDataCli, SavesInvalidRowsOnlyWithAnExplicitChoice) {
    LoopbackServer server;
    server.answer(reply(200, test_data("cli/invalid_ohlc/body.json")));
    const TempDir folder;
    const std::vector<std::string> arguments = {"--market", "crypto",  "--symbol",
                                                "bad",      "--start", "2024-01-01"};

    const CliRun refused = run_cli(server, folder.path(), arguments);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(lines_of(refused.err),
              std::vector<std::string>{"OHLC不整合が検出されました。GUIで保存方法を選択してください。"});
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "data"));

    // drop_invalid removes the one bad row, so two rows are saved and a third stdout line reports
    // the count and the handling chosen.
    std::vector<std::string> with_choice = arguments;
    with_choice.insert(with_choice.end(), {"--invalid-ohlc", "drop_invalid"});
    const CliRun saved = run_cli(server, folder.path(), with_choice);
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
    const auto file = folder.path() / "data" / "BAD.csv";
    EXPECT_EQ(lines_of(saved.out),
              (std::vector<std::string>{utf8_of(file), "2024-01-01 .. 2024-01-03, 2 rows",
                                        "invalid OHLC rows: 1, handled with drop_invalid"}));
    EXPECT_EQ(read_file(file), platform_lines(test_data("cli/invalid_ohlc/expected.csv")));
}

// Each case gets its own server and folder, and SCOPED_TRACE tags any failure with the case name.
// In the server-error case the message shows the symbol uppercased and cites the HTTP status.
TEST(VantriDataCli, ReportsFailuresOnStandardErrorWithExitOne) {
    struct Case {
        const char* name;
        int status;
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"unknown ticker",
         404,
         {"--market", "us_stock", "--symbol", "NOPE", "--start", "2024-01-01"},
         "NOPE のデータが取得できませんでした。ティッカーや期間を確認してください。"},
        {"server error",
         500,
         {"--market", "future_index", "--symbol", "^gspc", "--start", "2024-01-01"},
         "^GSPC の価格データを取得できませんでした。データ提供元のサーバーでエラーが発生しました（HTTP "
         "500）。時間をおいて再度お試しください。"},
        {"unknown market",
         404,
         {"--market", "nasdaq", "--symbol", "AAPL", "--start", "2024-01-01"},
         "市場タイプが不正です。"},
        {"bad date",
         404,
         {"--market", "jp_stock", "--symbol", "7203", "--start", "2024-1-5"},
         "開始日はYYYY-MM-DD形式の有効な日付を入力してください。"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        LoopbackServer server;
        // An HTML body with a non-200 status means neither case can parse chart data. The
        // argument-error cases fail the same way whatever the reply is.
        server.answer(reply(item.status, "<html>no</html>"));
        const TempDir folder;
        const CliRun run = run_cli(server, folder.path(), item.arguments);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(lines_of(run.err), std::vector<std::string>{item.message});
    }
}

// The four argument sets are, in order: a missing --start, an unknown option, an unknown
// --invalid-ohlc value, and a stray positional word. arguments.back() identifies which one failed.
TEST(VantriDataCli, ShowsUsageForWrongArgumentsAndHelpOnRequest) {
    LoopbackServer server;
    const TempDir folder;
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--market", "us_stock", "--symbol", "AAPL"},
             {"--market", "us_stock", "--symbol", "AAPL", "--start", "2024-01-01", "--colour", "red"},
             {"--market", "us_stock", "--symbol", "AAPL", "--start", "2024-01-01", "--invalid-ohlc", "drop"},
             {"--market", "us_stock", "--symbol", "AAPL", "--start", "2024-01-01", "extra"},
         }) {
        const CliRun run = run_cli(server, folder.path(), arguments);
        EXPECT_EQ(run.exit_code, 2) << arguments.back();
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr("Usage: vantri-data-cli"));
    }
    // --help exits 0 and writes to stdout, unlike the usage errors, which exit 2 on stderr.
    const CliRun help = run_cli(server, folder.path(), {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    for (const char* word :
         {"--market", "--symbol", "--start", "--end", "--name", "--output-dir", "--invalid-ohlc", "jp_stock",
          "us_stock", "crypto", "future_index", "forex", "drop_invalid", "latest_contiguous"}) {
        EXPECT_THAT(help.out, HasSubstr(word));
    }
    // The server was never given an answer, and this confirms that none of the five runs sent a
    // request.
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
