/*
 * Fetches one ticker's bars from the v8 chart endpoint with libcurl and hands the parsed chart to
 * the daily or intraday shaper. download checks the ticker and builds the request target once from
 * the query. It then makes at most two GET requests: it moves to the second base URL after a
 * transport failure or an HTTP 5xx when more than one base is configured, and it pauses before
 * asking again after HTTP 429. Each failure becomes a FetchError with a kind and a Japanese
 * message, and answers that mean "no data" give an empty table instead.
 * default_chart_client_options can replace the base URLs with a single one from an environment
 * variable.
 */
#include "morvik/net/chart_client.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <thread>
#include <variant>

#include <curl/curl.h>

#include "morvik/net/chart_parser.h"

namespace morvik::net {
namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;
constexpr long MAX_REDIRECTS = 5;
// Yahoo asks for these in addition to the quotes; they do not change the prices.
constexpr std::string_view COMMON_QUERY = "&includePrePost=false&events=div%2Csplits%2CcapitalGains";

// libcurl's global state must be set up once per process before any handle exists, and not while
// another thread does the same; a function-local static gives both.
void ensure_curl_initialized() {
    // The static is set up once, but its stored result is checked on every call, so a failed
    // initialisation throws again each time and is never retried.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        throw FetchError(FetchFailureKind::Other, "通信ライブラリ（libcurl）を初期化できませんでした。");
    }
}

// Owns one easy handle for a single request; curl_easy_init can return null, and perform checks
// for that before any option is set.
struct CurlHandle {
    CURL* handle = curl_easy_init();
    CurlHandle() = default;
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
    ~CurlHandle() {
        if (handle != nullptr) {
            curl_easy_cleanup(handle);
        }
    }
};

// Owns the request header list and frees it when perform returns, after the transfer no longer
// uses it.
struct CurlHeaders {
    curl_slist* list = nullptr;
    CurlHeaders() = default;
    CurlHeaders(const CurlHeaders&) = delete;
    CurlHeaders& operator=(const CurlHeaders&) = delete;
    ~CurlHeaders() { curl_slist_free_all(list); }
};

// Collects the response body up to `limit` bytes; `oversized` records that the write callback
// stopped the transfer.
struct BodySink {
    std::string body;
    std::size_t limit = 0;
    bool oversized = false;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t bytes = size * count;
    // Written as a subtraction so that size plus bytes cannot overflow; body never grows past
    // limit, so limit minus size does not wrap. Example: limit 10 with 8 bytes held and a 3-byte
    // chunk gives 3 > 2, which stops the transfer.
    if (bytes > sink->limit - sink->body.size()) {
        sink->oversized = true;
        return 0;  // anything but `bytes` makes libcurl abort the transfer
    }
    sink->body.append(data, bytes);
    return bytes;
}

// What perform reports: the libcurl result and its message, the HTTP status, the body, the final
// URL after redirects and whether the size limit cut the body off.
struct Response {
    CURLcode code = CURLE_OK;
    std::string error_text;
    long status = 0;
    std::string body;
    std::string effective_url;
    bool oversized = false;
};

std::string host_of(std::string_view url) {
    const auto scheme_end = url.find("://");
    std::string_view rest = scheme_end == std::string_view::npos ? url : url.substr(scheme_end + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    const auto at = rest.rfind('@');
    if (at != std::string_view::npos) {
        rest = rest.substr(at + 1);
    }
    return std::string(rest);
}

// Runs one blocking GET with a fresh handle and returns whatever came back. It throws only when no
// handle can be made; transport failures are left to the caller to turn into messages.
Response perform(const ChartClientOptions& options, const std::string& url) {
    CurlHandle curl;
    if (curl.handle == nullptr) {
        throw FetchError(FetchFailureKind::Other, "通信の準備ができませんでした（libcurl）。");
    }
    CURL* handle = curl.handle;
    BodySink sink{.body = {}, .limit = options.max_body_bytes, .oversized = false};
    std::array<char, CURL_ERROR_SIZE> error_buffer{};
    CurlHeaders headers;
    headers.list = curl_slist_append(headers.list, "Accept: application/json");

    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer.data());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // timeouts must not use signals on a worker thread
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl can decode
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.request_timeout.count()));
    // libcurl can refuse a body that is too large by itself (CURLE_FILESIZE_EXCEEDED), and
    // append_body stops one that grows past the limit; both cases count as oversized.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body_bytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &append_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);

    Response response;
    response.code = curl_easy_perform(handle);
    // The detailed error buffer is used when libcurl filled it; otherwise the generic text for the
    // result code is used, and that includes a successful transfer.
    response.error_text = error_buffer[0] != '\0' ? std::string(error_buffer.data())
                                                  : std::string(curl_easy_strerror(response.code));
    // The status is read even after a failed transfer, but only the success path uses it.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    const char* effective = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
        response.effective_url = effective;
    }
    response.oversized = sink.oversized || response.code == CURLE_FILESIZE_EXCEEDED;
    response.body = std::move(sink.body);
    return response;
}

// Every user message starts with this sentence, which names the ticker.
std::string prefix(const std::string& ticker) { return ticker + " の価格データを取得できませんでした。"; }

// Maps a failed transfer to a failure kind and a message. The size check comes first because a
// write stopped by append_body shows up as a write error code. The host is taken from the final
// URL, so after a redirect the message names the redirect target.
FetchError transport_error(const std::string& ticker, const Response& response, const std::string& url,
                           std::size_t body_limit) {
    const std::string host = host_of(response.effective_url.empty() ? url : response.effective_url);
    if (response.oversized) {
        // Example: a limit of 52428800 bytes reads "50 MiB"; a limit below one mebibyte, such as
        // 500000, is shown in bytes.
        const std::size_t mebibytes = body_limit / (1024 * 1024);
        const std::string limit =
            mebibytes > 0 ? std::to_string(mebibytes) + " MiB" : std::to_string(body_limit) + " バイト";
        return {FetchFailureKind::BodyTooLarge,
                prefix(ticker) + "データ提供元の応答が大きすぎます（上限 " + limit + "）。"};
    }
    switch (response.code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {FetchFailureKind::NameResolution,
                    prefix(ticker) + "サーバー名（" + host +
                        "）を解決できません。インターネット接続を確認してください。"};
        case CURLE_COULDNT_CONNECT:
            return {FetchFailureKind::Connection,
                    prefix(ticker) + "サーバー（" + host +
                        "）に接続できません。インターネット接続を確認してください。"};
        case CURLE_OPERATION_TIMEDOUT:
            return {FetchFailureKind::Timeout,
                    prefix(ticker) + "サーバー（" + host +
                        "）の応答がタイムアウトしました。時間をおいて再度お試しください。"};
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return {FetchFailureKind::Tls, prefix(ticker) + "サーバー（" + host +
                                               "）と安全な接続（TLS）を確立できません。パソコンの日時、プロキ"
                                               "シやセキュリティソフトの設定を"
                                               "確認してください。（" +
                                               response.error_text + "）"};
        // Transfers that were cut short are reported as interrupted, and so are bodies that could
        // not be decoded and HTTP/2 stream failures.
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return {FetchFailureKind::Interrupted,
                    prefix(ticker) +
                        "通信が途中で切断され、応答を最後まで受け取れませんでした。時間をおいて再度お試し"
                        "ください。"};
        // Covers too many redirects and a redirect to a protocol other than HTTP or HTTPS, which
        // the protocol options refuse.
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return {FetchFailureKind::Redirect, prefix(ticker) +
                                                    "データ提供元から想定外の転送先が返されました。（" +
                                                    response.error_text + "）"};
        case CURLE_URL_MALFORMAT:
            return {FetchFailureKind::InvalidRequest,
                    prefix(ticker) + "接続先の URL が正しくありません。（" + response.error_text + "）"};
        default:
            return {FetchFailureKind::Other,
                    prefix(ticker) + "通信エラーが発生しました。（" + response.error_text + "）"};
    }
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Yahoo's way of saying that the ticker or the window holds no bars.
bool says_no_data(const ChartError& error) {
    // The match is exact and case-sensitive, so a description worded any other way is treated as a
    // real error.
    return error.code == "Not Found" || contains(error.description, "Data doesn't exist") ||
           contains(error.description, "data not available") ||
           contains(error.description, "No data found") ||
           contains(error.description, "cannot be after end date");
}

// A body that read_chart rejects becomes absent, so the caller decides from the HTTP status
// whether that is an error. Exceptions of any other type still propagate.
std::optional<RawChart> try_read_chart(std::string_view body) {
    try {
        return read_chart(body);
    } catch (const ChartFormatError&) {
        return std::nullopt;
    }
}

FetchError unexpected_body(const std::string& ticker) {
    return {FetchFailureKind::UnexpectedBody,
            prefix(ticker) +
                "データ提供元から想定外の形式の応答が返されました。時間をおいて再度お試しください。"};
}

// Accepts only the ten-character form with dashes at positions 4 and 7 that names a real calendar
// date. "2024-02-30" fails date.ok(), and "2024-2-01" fails the length check.
std::optional<std::chrono::sys_days> parse_day(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const auto number = [&](std::size_t from, std::size_t length) -> std::optional<int> {
        int value = 0;
        const char* first = text.data() + from;
        const auto [end, error] = std::from_chars(first, first + length, value);
        // Every character of the field must be consumed, so "2024-0a-01" is rejected.
        if (error != std::errc() || end != first + length) {
            return std::nullopt;
        }
        return value;
    };
    const auto year = number(0, 4);
    const auto month = number(5, 2);
    const auto day = number(8, 2);
    if (!year || !month || !day) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) {
        return std::nullopt;
    }
    return std::chrono::sys_days(date);
}

// The same check as parse_day, but a bad date fails the request with InvalidRequest and quotes the
// text.
std::chrono::sys_days require_day(const std::string& ticker, const std::string& text) {
    const auto day = parse_day(text);
    if (!day) {
        throw FetchError(FetchFailureKind::InvalidRequest,
                         prefix(ticker) + "日付「" + text + "」を YYYY-MM-DD として読めません。");
    }
    return *day;
}

// Intervals whose bars span a whole day or longer; download shapes these as daily bars.
bool is_daily_interval(std::string_view interval) {
    return interval == "1d" || interval == "5d" || interval == "1wk" || interval == "1mo" ||
           interval == "3mo";
}

// The bar length in seconds for the listed intraday intervals, read from the number in front of
// the trailing 'm'. Example: "15m" parses 15 and gives 900, "90m" gives 5400, and "1h" and "60m"
// both give 3600. Any other text gives absent.
std::optional<std::int64_t> intraday_seconds(std::string_view interval) {
    if (interval == "1h" || interval == "60m") {
        return 3600;
    }
    if (interval == "1m" || interval == "2m" || interval == "5m" || interval == "15m" || interval == "30m" ||
        interval == "90m") {
        std::int64_t minutes = 0;
        std::from_chars(interval.data(), interval.data() + interval.size() - 1, minutes);
        return minutes * 60;
    }
    return std::nullopt;
}

// Date-range queries accept only "1d"; period queries accept any daily interval or any listed
// intraday one.
void require_interval(const std::string& ticker, const std::string& interval, bool date_range) {
    const bool known =
        date_range ? interval == "1d" : (is_daily_interval(interval) || intraday_seconds(interval));
    if (!known) {
        throw FetchError(FetchFailureKind::InvalidRequest,
                         prefix(ticker) + "足の種類「" + interval + "」には対応していません。");
    }
}

// Midnight UTC of the day, in seconds since the epoch.
std::int64_t epoch_seconds(std::chrono::sys_days day) {
    return static_cast<std::int64_t>(day.time_since_epoch().count()) * SECONDS_PER_DAY;
}

std::int64_t system_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Drops trailing slashes so that base + target, whose target starts with '/', has exactly one
// slash where they join.
std::string trim_base(std::string base) {
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

}  // namespace

// Percent-encodes every byte except the RFC 3986 unreserved characters, using upper-case hex. In a
// text made only of dots the dots are encoded as well, so "." or ".." cannot act as a path step.
// Examples: "." gives "%2E", "BRK.B" stays "BRK.B", "^N225" gives "%5EN225", and an empty text
// stays empty.
std::string encode_path_segment(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    const bool only_dots = !text.empty() && text.find_first_not_of('.') == std::string_view::npos;
    std::string out;
    out.reserve(text.size() * 3);
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '~' ||
                                (byte == '.' && !only_dots);
        if (unreserved) {
            out.push_back(character);
        } else {
            out.push_back('%');
            out.push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 0x0F]);
        }
    }
    return out;
}

// Builds the path and query of one request and throws InvalidRequest for a bad interval or date. A
// date range is widened by a day on each side. period1 is midnight of the start minus a day, and
// period2 is midnight of the end plus a day, but never later than now; without an end it is now.
// Example: start 2024-01-10 (1704844800) gives period1 1704758400. download passes the unwidened
// start and end on to shape_daily.
std::string chart_request_target(const std::string& ticker, const MarketDataQuery& query, std::int64_t now) {
    std::string target = "/v8/finance/chart/" + encode_path_segment(ticker);
    if (const auto* range = std::get_if<DateRangeQuery>(&query)) {
        require_interval(ticker, range->interval, true);
        const std::int64_t period1 = epoch_seconds(require_day(ticker, range->start)) - SECONDS_PER_DAY;
        std::int64_t period2 = now;
        if (range->end) {
            period2 = std::min(now, epoch_seconds(require_day(ticker, *range->end)) + SECONDS_PER_DAY);
        }
        target += "?period1=" + std::to_string(period1) + "&period2=" + std::to_string(period2) +
                  "&interval=" + encode_path_segment(range->interval);
    } else {
        const auto& period = std::get<PeriodQuery>(query);
        require_interval(ticker, period.interval, false);
        target += "?range=" + encode_path_segment(period.period) +
                  "&interval=" + encode_path_segment(period.interval);
    }
    target += COMMON_QUERY;
    return target;
}

// True for consent.yahoo.com or any subdomain of it, ignoring the port and ASCII case. The dot
// check keeps "xconsent.yahoo.com" from matching.
bool is_consent_url(std::string_view url) {
    std::string host = host_of(url);
    host = host.substr(0, host.find(':'));
    std::transform(host.begin(), host.end(), host.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    constexpr std::string_view CONSENT = "consent.yahoo.com";
    return host == CONSENT || (host.size() > CONSENT.size() && host.ends_with(CONSENT) &&
                               host[host.size() - CONSENT.size() - 1] == '.');
}

// Trailing slashes are removed once here, so each request joins base and target directly.
ChartClient::ChartClient(ChartClientOptions options) : options_(std::move(options)) {
    for (std::string& base : options_.base_urls) {
        base = trim_base(std::move(base));
    }
}

// An empty ticker or an empty list of base URLs fails before any network use. Time comes from
// options_.now when a clock is given, and otherwise from the system clock. The client keeps all
// per-request state inside this call.
FetchedBars ChartClient::download(const std::string& ticker, const MarketDataQuery& query) const {
    if (ticker.empty()) {
        throw FetchError(FetchFailureKind::InvalidRequest,
                         "ティッカーが空のため価格データを取得できません。");
    }
    if (options_.base_urls.empty()) {
        throw FetchError(FetchFailureKind::InvalidRequest, prefix(ticker) + "接続先が設定されていません。");
    }
    ensure_curl_initialized();
    const std::int64_t now = options_.now ? options_.now() : system_now();

    const auto* range = std::get_if<DateRangeQuery>(&query);
    const std::string target = chart_request_target(ticker, query, now);
    std::optional<std::chrono::sys_days> start;
    std::optional<std::chrono::sys_days> end;
    if (range != nullptr) {
        start = require_day(ticker, range->start);
        if (range->end) {
            end = require_day(ticker, *range->end);
        }
        // A window that starts after now holds no bars yet; Yahoo would only refuse it.
        if (epoch_seconds(*start) - SECONDS_PER_DAY >= now) {
            return {};
        }
    }

    // At most two requests: the second only after a failure that another try may get past.
    constexpr int MAX_ATTEMPTS = 2;
    // The first attempt uses base_urls[0]. The second uses base_urls[1] when there are two or more
    // bases, and base_urls[0] again when there is only one.
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        const bool last_attempt = attempt + 1 == MAX_ATTEMPTS;
        // Moving hosts is possible only on the first attempt and only with more than one base, so
        // with a single base a transport failure or 5xx throws at once.
        const bool can_switch_host = !last_attempt && options_.base_urls.size() > 1;
        const std::string& base =
            options_.base_urls[static_cast<std::size_t>(attempt) % options_.base_urls.size()];
        const std::string url = base + target;
        const Response response = perform(options_, url);

        if (response.code != CURLE_OK) {
            // An oversized answer is reported at once rather than tried again on the other host.
            if (can_switch_host && !response.oversized) {
                continue;
            }
            throw transport_error(ticker, response, url, options_.max_body_bytes);
        }
        // Checked on the final URL after redirects, before any status handling.
        if (is_consent_url(response.effective_url)) {
            throw FetchError(
                FetchFailureKind::Consent,
                prefix(ticker) + "データ提供元の同意確認ページに転送されたため、データを受け取れません。");
        }
        const long status = response.status;
        // A 429 on the first attempt waits rate_limit_pause and tries again, even with a single
        // base, and then it asks the other host when there is one; a 429 on the second attempt
        // throws RateLimited.
        if (status == 429) {
            if (!last_attempt) {
                std::this_thread::sleep_for(options_.rate_limit_pause);
                continue;
            }
            throw FetchError(
                FetchFailureKind::RateLimited,
                prefix(ticker) +
                    "データ提供元にアクセスを制限されています（HTTP 429）。しばらく時間をおいてから再度お試し"
                    "ください。");
        }
        if (status >= 500) {
            if (can_switch_host) {
                continue;
            }
            throw FetchError(FetchFailureKind::ServerError,
                             prefix(ticker) + "データ提供元のサーバーでエラーが発生しました（HTTP " +
                                 std::to_string(status) + "）。時間をおいて再度お試しください。");
        }
        // A 404 means the ticker is unknown, which gives an empty table without reading the body.
        if (status == 404) {
            return {};
        }
        // A 200 whose body is empty or only whitespace also means no bars.
        if (status == 200 && response.body.find_first_not_of(" \t\r\n") == std::string::npos) {
            return {};
        }
        const std::optional<RawChart> chart = try_read_chart(response.body);
        // Any other non-200 status, such as 400, gives an empty table when its error object says
        // there is no data, for example a description containing "cannot be after end date".
        // Otherwise it throws HttpError, with the description when there is one.
        if (status != 200) {
            if (chart && chart->error && says_no_data(*chart->error)) {
                return {};
            }
            std::string detail = chart && chart->error && !chart->error->description.empty()
                                     ? "：" + chart->error->description
                                     : std::string();
            throw FetchError(FetchFailureKind::HttpError, prefix(ticker) +
                                                              "データ提供元がエラーを返しました（HTTP " +
                                                              std::to_string(status) + detail + "）。");
        }
        if (!chart) {
            throw unexpected_body(ticker);
        }
        // A 200 answer can still carry an error object; "no data" gives an empty table and any
        // other error throws.
        if (chart->error) {
            if (says_no_data(*chart->error)) {
                return {};
            }
            throw FetchError(
                FetchFailureKind::HttpError,
                prefix(ticker) + "データ提供元がエラーを返しました（" + chart->error->description + "）。");
        }
        if (!chart->has_result) {
            throw unexpected_body(ticker);
        }
        if (range != nullptr) {
            return shape_daily(*chart, *start, end);
        }
        const auto& period = std::get<PeriodQuery>(query);
        if (is_daily_interval(period.interval)) {
            // A start far before any possible bar removes the lower bound, and an absent end
            // removes the upper one, so every bar the chart holds is kept.
            return shape_daily(*chart, std::chrono::sys_days{std::chrono::days{-1000000}}, std::nullopt);
        }
        // require_interval has already accepted this interval, and it is not daily, so
        // intraday_seconds has a value here.
        return shape_intraday(*chart, *intraday_seconds(period.interval), now);
    }
    throw unexpected_body(ticker);  // not reached: the last attempt always returns or throws
}

// The environment variable, when set and not empty, replaces the base URLs with that single value.
// An empty value keeps the defaults.
ChartClientOptions default_chart_client_options() {
    ChartClientOptions options;
    std::string base;
#ifdef _MSC_VER
    char* value = nullptr;
    std::size_t length = 0;
    if (_dupenv_s(&value, &length, BASE_URL_ENVIRONMENT_VARIABLE) == 0 && value != nullptr) {
        base = value;
    }
    std::free(value);
#else
    if (const char* value = std::getenv(BASE_URL_ENVIRONMENT_VARIABLE); value != nullptr) {  // NOLINT
        base = value;
    }
#endif
    if (!base.empty()) {
        options.base_urls = {base};
    }
    return options;
}

// Returns a const client behind a shared pointer, so one instance can be handed to every caller
// that needs a MarketDataClient.
std::shared_ptr<const MarketDataClient> make_chart_client() {
    return std::make_shared<const ChartClient>(default_chart_client_options());
}

}  // namespace morvik::net
