#pragma once

// The market-data client of the program: Yahoo's chart API over HTTPS with libcurl.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "morvik/errors.h"
#include "morvik/market_data.h"

namespace morvik::net {

inline constexpr std::string_view PRIMARY_BASE_URL = "https://query2.finance.yahoo.com";
inline constexpr std::string_view FALLBACK_BASE_URL = "https://query1.finance.yahoo.com";
inline constexpr std::string_view USER_AGENT = "Mozilla/5.0 (compatible; VantriDataTool/1.0.1)";
// Replaces the base URL (scheme, host, port, optional path prefix) for mirrors and tests.
inline constexpr const char* BASE_URL_ENVIRONMENT_VARIABLE = "MORVIK_MARKET_DATA_URL";
inline constexpr std::size_t MAX_BODY_BYTES = std::size_t{64} * 1024 * 1024;

struct ChartClientOptions {
    // Tried in order; the second host is asked only when the first fails to answer, answers with
    // a server error, or rate-limits us.
    std::vector<std::string> base_urls{std::string(PRIMARY_BASE_URL), std::string(FALLBACK_BASE_URL)};
    std::string user_agent{USER_AGENT};
    std::chrono::milliseconds connect_timeout{15000};
    std::chrono::milliseconds request_timeout{60000};  // the whole request, body included
    std::chrono::milliseconds rate_limit_pause{3000};  // before the one retry after HTTP 429
    std::size_t max_body_bytes = MAX_BODY_BYTES;       // after decompression
    std::function<std::int64_t()> now;                 // epoch seconds; the system clock when empty
};

// Why a download failed; the message names the cause and the ticker in Japanese.
enum class FetchFailureKind {
    NameResolution,
    Connection,
    Tls,
    Timeout,
    RateLimited,
    ServerError,
    HttpError,
    UnexpectedBody,
    BodyTooLarge,
    Interrupted,
    Consent,
    Redirect,
    InvalidRequest,
    Other,
};

class FetchError : public morvik::UserError {
public:
    FetchError(FetchFailureKind kind, const std::string& message) : UserError(message), kind_(kind) {}
    [[nodiscard]] FetchFailureKind kind() const { return kind_; }

private:
    FetchFailureKind kind_;
};

// One request per download: daily bars ("1d") for a date range, or intraday bars ("1h") for a
// period such as "730d". No data for the ticker or window answers an empty table; every other
// failure throws FetchError. Safe to call from several threads at once.
class ChartClient final : public MarketDataClient {
public:
    explicit ChartClient(ChartClientOptions options = {});
    [[nodiscard]] FetchedBars download(const std::string& ticker,
                                       const MarketDataQuery& query) const override;

private:
    ChartClientOptions options_;
};

// The options of the program's client: the defaults, with the base URL taken from
// MORVIK_MARKET_DATA_URL when that is set (and then no fallback host).
ChartClientOptions default_chart_client_options();

// The client the desktop program and the command-line tool use.
std::shared_ptr<const MarketDataClient> make_chart_client();

// `text` percent-encoded as one URL path segment: only A-Z a-z 0-9 - . _ ~ stay as they are, and a
// segment of dots alone is encoded too, so that nothing in it can leave the segment.
std::string encode_path_segment(std::string_view text);

// The request path and query of a download, e.g. "/v8/finance/chart/%5EGSPC?period1=...".
// `now` bounds an open-ended window. Throws FetchError for an interval or date it cannot ask for.
std::string chart_request_target(const std::string& ticker, const MarketDataQuery& query, std::int64_t now);

// Whether a URL's host is Yahoo's consent page, where a request lands instead of the data.
bool is_consent_url(std::string_view url);

}  // namespace morvik::net
