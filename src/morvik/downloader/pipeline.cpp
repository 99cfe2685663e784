#include <filesystem>
#include <string>
#include <utility>

#include "morvik/downloader.h"
#include "morvik/errors.h"
#include "morvik/symbols.h"

namespace morvik {

namespace {

BarTable fetch_and_shape(const DownloadRequest& request, const MarketDataClient& client,
                         const std::string& provider_symbol, Date start, const std::optional<Date>& end,
                         std::string& note) {
    if (request.market == "forex") {
        // Daily forex bars are rebuilt from hourly ones on the New York close; the dates are applied
        // after that, so the service is asked for its whole hourly window.
        note = std::string(FX_DAILY_NOTE);
        const FetchedBars hourly = client.download(
            provider_symbol, PeriodQuery{std::string(FX_INTRADAY_PERIOD), std::string(FX_INTRADAY_INTERVAL)});
        if (hourly.empty()) {
            throw ProcessingError(provider_symbol +
                                  " のデータが取得できませんでした。ティッカーや期間を確認してください。");
        }
        return aggregate_fx_intraday_to_daily(hourly, start, end);
    }

    DateRangeQuery query{format_date(start), provider_end_date(end), std::string(DAILY_INTERVAL)};
    FetchedBars daily = client.download(provider_symbol, query);
    if (daily.empty()) {
        throw ProcessingError(provider_symbol +
                              " のデータが取得できませんでした。ティッカーや期間を確認してください。");
    }
    // Moved through both steps: a long history is shaped without copying its columns.
    BarTable table = filter_daily_date_range(format_for_web_chart(std::move(daily)), start, end);
    if (table.empty()) {
        throw ProcessingError("指定した期間のデータが取得できませんでした。");
    }
    return table;
}

}  // namespace

PreparedDownload prepare_download(const DownloadRequest& request, const MarketDataClient* client) {
    const auto [start, end] = validate_date_range(request.start_date, request.end_date);
    if (client == nullptr) {
        throw ProcessingError(std::string(MARKET_DATA_MISSING_MESSAGE));
    }
    std::string provider_symbol = normalize_symbol(request.market, request.symbol);
    std::string note;
    BarTable table = fetch_and_shape(request, *client, provider_symbol, start, end, note);
    OhlcExportOptions options = ohlc_export_options(table);
    return PreparedDownload{
        .request = request,
        .provider_symbol = std::move(provider_symbol),
        .output_df = std::move(table),
        .note = std::move(note),
        .ohlc_options = std::move(options),
    };
}

DownloadResult save_prepared_download(const PreparedDownload& prepared,
                                      const std::optional<std::string>& option) {
    // Without invalid rows every row is saved whatever the option, so the prepared table is written
    // as it is instead of through a copy.
    std::optional<BarTable> chosen;
    if (prepared.ohlc_options.invalid_count > 0) {
        chosen = apply_ohlc_export_option(prepared.output_df, prepared.ohlc_options, option);
    }
    const BarTable& table = chosen ? *chosen : prepared.output_df;
    // An empty table fails here, before any folder or file exists.
    auto [first, last] = saved_data_date_range(table);

    const DownloadRequest& request = prepared.request;
    // An empty folder is the working directory, as the window stores it.
    const std::filesystem::path folder =
        request.output_dir.empty() ? std::filesystem::path(".") : request.output_dir;
    std::filesystem::create_directories(folder);
    const std::string stem = default_file_stem(request.symbol, request.display_name);
    const std::string file_name = stem + ".csv";
    // The stem is UTF-8; built from char8_t so that Windows does not read it in the ANSI code page.
    const std::filesystem::path name(
        std::u8string(reinterpret_cast<const char8_t*>(file_name.data()), file_name.size()));
    const std::filesystem::path written =
        write_new_file(folder / name, [&table](std::ostream& out) { write_csv(table, out); });

    return DownloadResult{
        .provider_symbol = prepared.provider_symbol,
        .output_path = written,
        .row_count = table.size(),
        .actual_start_date = std::move(first),
        .actual_end_date = std::move(last),
        .note = prepared.note,
        .source_row_count = prepared.ohlc_options.fetched_count,
        .invalid_ohlc_count = prepared.ohlc_options.invalid_count,
        .invalid_ohlc_option = option,
    };
}

DownloadResult download_csv(const DownloadRequest& request, const MarketDataClient* client,
                            const std::optional<std::string>& option) {
    const PreparedDownload prepared = prepare_download(request, client);
    if (prepared.ohlc_options.invalid_count > 0 && !option) {
        throw ProcessingError("OHLC不整合が検出されました。GUIで保存方法を選択してください。");
    }
    return save_prepared_download(prepared, option);
}

}  // namespace morvik
