/*
 * End-to-end tests of the download pipeline against FakeMarketData, which records every query it
 * receives. prepare_download checks the dates and the client, maps market and symbol to a provider
 * ticker, sends one query and returns a PreparedDownload holding the rows in range plus their OHLC
 * options. save_prepared_download applies an OHLC option and writes the CSV under a unique name in
 * the request's folder. download_csv runs both steps and refuses invalid rows when no option is
 * given. Tests read the fake client's calls to check the query that was sent, and read files back
 * from a TempDir.
 */
#include "morvik/downloader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "morvik/errors.h"
#include "support/fake_market_data.h"
#include "support/temp_dir.h"

namespace morvik {
namespace {

namespace fs = std::filesystem;
using testing::daily_bars;
using testing::FakeMarketData;
using testing::read_file;
using testing::TempDir;

// Used for a bar that has no prices at all.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A failure of the market-data client, which must reach the user exactly as thrown.
struct ClientFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The default range, 2024-01-04 to 2024-01-05 inclusive, picks two of the three_days rows. An
// empty display_name leaves just the symbol in the file name.
DownloadRequest request_for(std::string market, std::string symbol, const fs::path& folder,
                            std::string start = "2024-01-04", std::optional<std::string> end = "2024-01-05",
                            std::string display_name = "") {
    return DownloadRequest{.market = std::move(market),
                           .symbol = std::move(symbol),
                           .display_name = std::move(display_name),
                           .start_date = std::move(start),
                           .output_dir = folder,
                           .end_date = std::move(end)};
}

// Three valid days around the default request's range.
FetchedBars three_days() {
    // Fields are year, month, day, open, high, low, close and volume, matching the CSV expected in
    // WritesTheCsvAndDescribesIt.
    return daily_bars({{2024, 1, 3, 3360.0, 3400.5, 3350.0, 3382.0, 120000},
                       {2024, 1, 4, 3382.0, 3390.0, 3370.0, 3385.5, 98000},
                       {2024, 1, 5, 3385.5, 3410.0, 3380.0, 3401.0, 87000}});
}

// Two days whose first has High below Open.
FetchedBars one_bad_day() {
    // Its second day is valid, so either OHLC option leaves exactly one row, dated 2024-01-05.
    return daily_bars({{2024, 1, 4, 100.0, 90.0, 80.0, 85.0, 1}, {2024, 1, 5, 100.0, 110.0, 95.0, 105.0, 2}});
}

// Hourly bars of one forex day: 2024-01-09 21:00 to 23:00 UTC (16:00 to 18:00 New York).
FetchedBars hourly_bars() {
    // No volume is set, so the rebuilt daily rows have volume 0.
    FetchedBars bars;
    // Midnight UTC of 2024-01-09 plus 21 hours gives the first bar at 21:00 UTC, followed by bars
    // one hour apart.
    const std::int64_t start = testing::day_key(2024, 1, 9) + 21 * 3600;
    bars.time = {start, start + 3600, start + 7200};
    bars.open = std::vector<double>{145.0, 145.2, 145.4};
    bars.high = std::vector<double>{145.5, 145.6, 145.8};
    bars.low = std::vector<double>{144.8, 145.0, 145.1};
    bars.close = std::vector<double>{145.2, 145.4, 145.6};
    return bars;
}

// Returns what() of an Error of the given type, or "(no error)" if call returns. Exceptions of
// other types escape, so a wrong error type fails the test.
template <typename Error, typename Call>
std::string error_of(Call call) {
    try {
        call();
    } catch (const Error& error) {
        return error.what();
    }
    return "(no error)";
}

// Each line ends with CSV_LINE_END, so the expected text matches whatever line ending the writer
// uses.
std::string csv_lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) {
        text += line;
        text += CSV_LINE_END;
    }
    return text;
}

TEST(PrepareDownload, FetchesDailyBarsWithTheExclusiveEndBound) {
    const TempDir dir;
    const FakeMarketData client(three_days());
    const PreparedDownload prepared =
        prepare_download(request_for("jp_stock", " 3382 ", dir.path(), "2024-01-04", "2024-01-04"), &client);

    const std::vector<FakeMarketData::Call> calls = client.calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].ticker, "3382.T");
    const auto* query = std::get_if<DateRangeQuery>(&calls[0].query);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->start, "2024-01-04");
    EXPECT_EQ(query->end, "2024-01-05");
    EXPECT_EQ(query->interval, DAILY_INTERVAL);

    EXPECT_EQ(prepared.provider_symbol, "3382.T");
    // The request keeps the raw symbol; only provider_symbol is normalised.
    EXPECT_EQ(prepared.request.symbol, " 3382 ");
    EXPECT_EQ(prepared.note, "");
    ASSERT_EQ(prepared.output_df.size(), 1U);
    EXPECT_EQ(prepared.output_df.close[0], 3385.5);
    // Of the three fetched bars only 2024-01-04 is in range, and fetched_count is 1, so the
    // options are computed after the date filter.
    EXPECT_EQ(prepared.ohlc_options.fetched_count, 1U);
    EXPECT_EQ(prepared.ohlc_options.invalid_count, 0U);
}

TEST(PrepareDownload, NoEndDateAsksUpToTheLatestBar) {
    const TempDir dir;
    const FakeMarketData client(three_days());
    const PreparedDownload prepared =
        prepare_download(request_for("us_stock", "aapl", dir.path(), "2024-01-04", std::nullopt), &client);
    // Without an end date the query carries no end bound, and every bar from the start date onward
    // is kept.
    EXPECT_EQ(std::get<DateRangeQuery>(client.calls()[0].query).end, std::nullopt);
    EXPECT_EQ(prepared.output_df.size(), 2U);
}

TEST(PrepareDownload, ReportsFailuresWithTheirMessages) {
    const TempDir dir;
    const FakeMarketData client(three_days());
    const FakeMarketData empty_client{FetchedBars{}};
    struct Case {
        DownloadRequest request;
        const MarketDataClient* client;
        std::string message;
    };
    // The cases follow the order of validation: each request is valid up to the one field its
    // message names.
    const Case cases[] = {
        // Dates come before everything else, even a missing client or an empty symbol.
        {request_for("jp_stock", "", dir.path(), "2024-1-4"), nullptr,
         "開始日はYYYY-MM-DD形式の有効な日付を入力してください。"},
        {request_for("jp_stock", "", dir.path(), "2024-01-04", "2024-01-03"), &client,
         "終了日は開始日以降の日付を入力してください。"},
        {request_for("jp_stock", "", dir.path()), &client, "銘柄コード / ティッカーを入力してください。"},
        {request_for("jp_stock", "12345", dir.path()), &client,
         "日本株は4桁の銘柄コードで入力してください。例: 3382"},
        {request_for("bonds", "X", dir.path()), &client, "市場タイプが不正です。"},
        {request_for("forex", "USDJP", dir.path()), &client,
         "為替は USDJPY、EURJPY、EURUSD のように入力してください。"},
        {request_for("us_stock", "nope", dir.path()), &empty_client,
         "NOPE のデータが取得できませんでした。ティッカーや期間を確認してください。"},
        {request_for("forex", "usdjpy", dir.path()), &empty_client,
         "JPY=X のデータが取得できませんでした。ティッカーや期間を確認してください。"},
        {request_for("us_stock", "AAPL", dir.path(), "2024-02-01", "2024-02-05"), &client,
         "指定した期間のデータが取得できませんでした。"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of<UserError>([&] { prepare_download(c.request, c.client); }), c.message)
            << c.request.market << " " << c.request.symbol;
    }
}

TEST(PrepareDownload, MissingClientFailsBeforeTheSymbolIsChecked) {
    const TempDir dir;
    // With valid dates and no client the error is a ProcessingError, even though the empty symbol
    // would otherwise be rejected. The message is checked only by fragments.
    const std::string message = error_of<ProcessingError>(
        [&] { prepare_download(request_for("jp_stock", "", dir.path()), nullptr); });
    EXPECT_NE(message.find("インストールされていません。"), std::string::npos) << message;
    EXPECT_NE(message.find("インストールしてから"), std::string::npos) << message;
}

TEST(PrepareDownload, ClientFailurePassesThroughUnchanged) {
    const TempDir dir;
    // The fake throws on every query; both the daily and the forex paths must let the client's own
    // exception through untouched.
    const FakeMarketData client = FakeMarketData::throwing(ClientFailure("HTTP 503: service unavailable"));
    EXPECT_EQ(error_of<ClientFailure>(
                  [&] { prepare_download(request_for("us_stock", "AAPL", dir.path()), &client); }),
              "HTTP 503: service unavailable");
    EXPECT_EQ(error_of<ClientFailure>(
                  [&] { prepare_download(request_for("forex", "USDJPY", dir.path()), &client); }),
              "HTTP 503: service unavailable");
}

TEST(PrepareDownload, LastRepresentableEndDateFailsOnlyWhereTheBoundIsFormed) {
    const TempDir dir;
    const FakeMarketData client(three_days());
    // For a daily query the exclusive bound after 9999-12-31 cannot be formed, so InputError is
    // thrown before any query is sent.
    EXPECT_THROW(
        prepare_download(request_for("us_stock", "AAPL", dir.path(), "2024-01-04", "9999-12-31"), &client),
        InputError);
    EXPECT_TRUE(client.calls().empty());

    const FakeMarketData forex_client(hourly_bars());
    // The forex query is by period and sends no end bound, so the same end date is accepted and
    // both rebuilt days are returned.
    const PreparedDownload prepared = prepare_download(
        request_for("forex", "USD/JPY", dir.path(), "2024-01-01", "9999-12-31"), &forex_client);
    EXPECT_EQ(prepared.output_df.size(), 2U);
}

TEST(PrepareDownload, ForexRebuildsDaysFromHourlyBars) {
    const TempDir dir;
    const FakeMarketData client(hourly_bars());
    const PreparedDownload prepared =
        prepare_download(request_for("forex", "usd/jpy", dir.path(), "2024-01-01", std::nullopt), &client);

    const std::vector<FakeMarketData::Call> calls = client.calls();
    ASSERT_EQ(calls.size(), 1U);
    // Forex asks for 730 days of hourly bars on JPY=X instead of a date range, then rebuilds daily
    // rows from them.
    EXPECT_EQ(calls[0].ticker, "JPY=X");
    const auto* query = std::get_if<PeriodQuery>(&calls[0].query);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->period, "730d");
    EXPECT_EQ(query->interval, "1h");

    EXPECT_EQ(prepared.note, FX_DAILY_NOTE);
    // 16:00 New York closes 2024-01-09; 17:00 and 18:00 open the day of 2024-01-10.
    ASSERT_EQ(prepared.output_df.size(), 2U);
    EXPECT_EQ(format_date(prepared.output_df.date[0]), "2024-01-09");
    // The 2024-01-10 row opens with the 17:00 bar's open and closes with the 18:00 bar's close.
    EXPECT_EQ(prepared.output_df.open[1], 145.2);
    EXPECT_EQ(prepared.output_df.close[1], 145.6);
    EXPECT_EQ(prepared.output_df.volume, (std::vector<std::int64_t>{0, 0}));
}

TEST(PrepareDownload, RowsWithoutCloseAreNotCountedInvalid) {
    const TempDir dir;
    const FakeMarketData client(
        daily_bars({{2024, 1, 4, NaN, NaN, NaN, NaN, 0}, {2024, 1, 5, 100.0, 110.0, 95.0, 105.0, 2}}));
    // The bar without prices is removed before the OHLC check: it is neither kept nor counted as
    // invalid.
    const PreparedDownload prepared = prepare_download(request_for("us_stock", "AAPL", dir.path()), &client);
    EXPECT_EQ(prepared.output_df.size(), 1U);
    EXPECT_EQ(prepared.ohlc_options.invalid_count, 0U);
}

TEST(SavePreparedDownload, WritesTheCsvAndDescribesIt) {
    const TempDir dir;
    const FakeMarketData client(three_days());
    const PreparedDownload prepared =
        prepare_download(request_for("jp_stock", "3382", dir.path(), "2024-01-03", "2024-01-04"), &client);
    const DownloadResult result = save_prepared_download(prepared);

    EXPECT_EQ(result.output_path, dir.path() / "3382.csv");
    // Columns are written as Date, Adj Close, Close, High, Low, Open, Volume, and whole prices
    // keep one decimal, as in 3382.0.
    EXPECT_EQ(read_file(result.output_path),
              csv_lines({"Date,Adj Close,Close,High,Low,Open,Volume",
                         "2024-01-03,3382.0,3382.0,3400.5,3350.0,3360.0,120000",
                         "2024-01-04,3385.5,3385.5,3390.0,3370.0,3382.0,98000"}));
    EXPECT_EQ(result.provider_symbol, "3382.T");
    EXPECT_EQ(result.row_count, 2U);
    EXPECT_EQ(result.actual_start_date, "2024-01-03");
    EXPECT_EQ(result.actual_end_date, "2024-01-04");
    EXPECT_EQ(result.note, "");
    EXPECT_EQ(result.source_row_count, 2U);
    EXPECT_EQ(result.invalid_ohlc_count, 0U);
    // With no invalid rows and no option given, no option is recorded.
    EXPECT_EQ(result.invalid_ohlc_option, std::nullopt);
}

TEST(SavePreparedDownload, SavingTwiceNeverOverwrites) {
    const TempDir dir;
    const FakeMarketData client(three_days());
    const PreparedDownload prepared = prepare_download(request_for("us_stock", "aapl", dir.path()), &client);
    const DownloadResult first = save_prepared_download(prepared);
    const std::string first_bytes = read_file(first.output_path);
    // Saving the same PreparedDownload again gives AAPL_1.csv with identical bytes and leaves the
    // first file as it was.
    const DownloadResult second = save_prepared_download(prepared);
    EXPECT_EQ(first.output_path, dir.path() / "AAPL.csv");
    EXPECT_EQ(second.output_path, dir.path() / "AAPL_1.csv");
    EXPECT_EQ(read_file(first.output_path), first_bytes);
    EXPECT_EQ(read_file(second.output_path), first_bytes);
}

TEST(SavePreparedDownload, EmptyFolderMeansTheWorkingDirectory) {
    const TempDir dir;
    const fs::path previous = fs::current_path();
    // The working directory is changed for this test only. Failures are caught so that it is
    // restored before any assertion can end the test.
    fs::current_path(dir.path());
    const FakeMarketData client(three_days());
    std::string error;
    std::optional<DownloadResult> result;
    try {
        result =
            save_prepared_download(prepare_download(request_for("us_stock", "aapl", fs::path()), &client));
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    fs::current_path(previous);
    ASSERT_TRUE(result) << error;
    EXPECT_TRUE(fs::exists(dir.path() / "AAPL.csv"));
}

TEST(SavePreparedDownload, FileNamesStayInsideTheChosenFolder) {
    const TempDir dir;
    const fs::path folder = dir.path() / "new" / "out";
    const FakeMarketData client(three_days());
    // The folder new/out does not exist yet; saving creates it along with its missing parent.
    const PreparedDownload prepared = prepare_download(request_for("jp_stock", "3382", folder), &client);
    struct Case {
        const char* market;
        const char* symbol;
        const char* name;
        const char* file;
    };
    // File names are the normalised symbol, plus "_" and the trimmed display name when one is
    // given. "/" and ":" become "_", the ".T" suffix is removed, and ".." stays part of a name, so
    // no file lands outside the folder.
    const Case cases[] = {
        {"us_stock", "AAPL", "A/B:C", "AAPL_A_B_C.csv"},
        {"jp_stock", "7203.T", "", "7203.csv"},
        {"jp_stock", "7203", " トヨタ自動車 ", "7203_トヨタ自動車.csv"},
        {"forex", "USD/JPY", "米ドル/円", "USD_JPY_米ドル_円.csv"},
        {"us_stock", "../x", "", ".._X.csv"},
        {"us_stock", "..", "..", ".._...csv"},
    };
    for (const Case& c : cases) {
        // Only the request changes between cases, so the data is the same and only the name
        // differs.
        PreparedDownload variant = prepared;
        variant.request.market = c.market;
        variant.request.symbol = c.symbol;
        variant.request.display_name = c.name;
        const DownloadResult result = save_prepared_download(variant);
        // Built from a UTF-8 literal through u8string so that the Japanese names compare correctly
        // as paths.
        EXPECT_EQ(result.output_path,
                  folder / fs::path(std::u8string(reinterpret_cast<const char8_t*>(c.file))))
            << c.symbol;
        EXPECT_EQ(result.output_path.parent_path(), folder);
        EXPECT_TRUE(fs::is_regular_file(result.output_path)) << c.symbol;
    }
    // Six different files in out, and new holds nothing but out.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 6);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "new"), fs::directory_iterator()), 1);
}

TEST(SavePreparedDownload, AppliesTheOptionAndRecordsIt) {
    const TempDir dir;
    const FakeMarketData client(one_bad_day());
    const PreparedDownload prepared = prepare_download(request_for("us_stock", "AAPL", dir.path()), &client);
    ASSERT_EQ(prepared.ohlc_options.invalid_count, 1U);
    const DownloadResult result = save_prepared_download(prepared, std::string(OHLC_OPTION_DROP_INVALID));
    EXPECT_EQ(result.row_count, 1U);
    EXPECT_EQ(result.actual_start_date, "2024-01-05");
    EXPECT_EQ(result.source_row_count, 2U);
    EXPECT_EQ(result.invalid_ohlc_count, 1U);
    // The option is recorded by its string value.
    EXPECT_EQ(result.invalid_ohlc_option, "drop_invalid");
}

TEST(SavePreparedDownload, NothingToSaveCreatesNoFolder) {
    const TempDir dir;
    const FakeMarketData client(daily_bars({{2024, 1, 4, 100.0, 90.0, 80.0, 85.0, 1}}));
    const fs::path folder = dir.path() / "out";
    const PreparedDownload prepared = prepare_download(request_for("us_stock", "AAPL", folder), &client);
    // The single bar is invalid, so drop_invalid leaves nothing and saving fails with a
    // ProcessingError.
    EXPECT_EQ(error_of<ProcessingError>(
                  [&] { save_prepared_download(prepared, std::string(OHLC_OPTION_DROP_INVALID)); }),
              "保存対象のデータがありません。");
    // With no option, saving asks for a choice. Neither failure creates the output folder, so
    // these checks run before the folder is made.
    EXPECT_EQ(error_of<InputError>([&] { save_prepared_download(prepared); }),
              "OHLC不整合の保存方法を選択してください。");
    EXPECT_FALSE(fs::exists(folder));
}

TEST(SavePreparedDownload, FolderThatCannotBeCreatedReportsTheFileSystemError) {
    const TempDir dir;
    testing::write_file(dir.path() / "file", "x");
    const FakeMarketData client(three_days());
    const PreparedDownload prepared =
        prepare_download(request_for("us_stock", "AAPL", dir.path() / "file"), &client);
    EXPECT_THROW(save_prepared_download(prepared), fs::filesystem_error);
}

TEST(DownloadCsv, RefusesInvalidRowsWithoutAnOption) {
    const TempDir dir;
    const FakeMarketData client(one_bad_day());
    const DownloadRequest request = request_for("us_stock", "AAPL", dir.path());
    // Without an option, download_csv fails with its own ProcessingError message instead of
    // CHOOSE_MESSAGE, and it writes nothing.
    EXPECT_EQ(error_of<ProcessingError>([&] { download_csv(request, &client); }),
              "OHLC不整合が検出されました。GUIで保存方法を選択してください。");
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // With latest_contiguous only the valid 2024-01-05 row is saved.
    const DownloadResult result = download_csv(request, &client, std::string(OHLC_OPTION_LATEST_CONTIGUOUS));
    EXPECT_EQ(result.row_count, 1U);
    EXPECT_EQ(result.invalid_ohlc_option, "latest_contiguous");
}

TEST(DownloadCsv, SavesCleanBarsWithoutAnOption) {
    const TempDir dir;
    const FakeMarketData client(three_days());
    // Crypto maps "btc" to the ticker BTC-USD, but the file is named after the upper-cased symbol.
    const DownloadResult result = download_csv(request_for("crypto", "btc", dir.path()), &client);
    EXPECT_EQ(result.output_path, dir.path() / "BTC.csv");
    EXPECT_EQ(result.provider_symbol, "BTC-USD");
    EXPECT_EQ(result.row_count, 2U);
}

}  // namespace
}  // namespace morvik
