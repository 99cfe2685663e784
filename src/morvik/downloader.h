#pragma once

// The pipeline's public face. The steps it is made of live in downloader/ and can be called alone.

#include <optional>
#include <string>

#include "morvik/downloader/csv.h"
#include "morvik/downloader/dates.h"
#include "morvik/downloader/forex.h"
#include "morvik/downloader/ohlc.h"
#include "morvik/downloader/output.h"
#include "morvik/downloader/shaping.h"
#include "morvik/market_data.h"
#include "morvik/models.h"

namespace morvik {

inline constexpr std::string_view DAILY_INTERVAL = "1d";

// The failure of a download when the market-data component is not there.
inline constexpr std::string_view MARKET_DATA_MISSING_MESSAGE =
    "市場データを取得するコンポーネントがインストールされていません。"
    "アプリケーションの必要要件（依存コンポーネント）をインストールしてから、もう一度お試しください。";

// Validates the request, fetches through `client` (nullptr: the market-data component is missing),
// shapes the bars into a daily table and analyses their OHLC validity. Throws InputError,
// ProcessingError, or whatever the client throws, unchanged.
PreparedDownload prepare_download(const DownloadRequest& request, const MarketDataClient* client);

// Applies the export option and writes a new CSV file in the request's folder; never overwrites.
// Throws InputError, ProcessingError or std::filesystem::filesystem_error.
DownloadResult save_prepared_download(const PreparedDownload& prepared,
                                      const std::optional<std::string>& option = std::nullopt);

// Both stages in one call, for callers without a window. Fails when the bars hold invalid rows and
// no option was given.
DownloadResult download_csv(const DownloadRequest& request, const MarketDataClient* client,
                            const std::optional<std::string>& option = std::nullopt);

}  // namespace morvik
