#pragma once

// A tiny HTTP server on 127.0.0.1 that plays back canned answers and records what it was asked.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace morvik::testing {

// Yahoo's own content type; the test server never compresses a body of this type on its own.
inline constexpr const char* CHART_CONTENT_TYPE = "application/json;charset=utf-8";

struct CannedAnswer {
    int status = 200;
    std::string body;
    std::string content_type = CHART_CONTENT_TYPE;
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay{0};          // before answering
    std::optional<std::size_t> declared_length;  // announce more bytes than `body`, then hang up
    bool chunked = false;                        // no Content-Length

    [[nodiscard]] CannedAnswer with_header(std::string name, std::string value) const;
    [[nodiscard]] CannedAnswer after(std::chrono::milliseconds wait) const;
    [[nodiscard]] CannedAnswer cut_short_of(std::size_t announced_length) const;
    [[nodiscard]] CannedAnswer in_chunks() const;
};

CannedAnswer reply(int status, std::string body);

struct SeenRequest {
    std::string path;    // decoded by the server
    std::string target;  // as sent on the wire: path and query
    std::multimap<std::string, std::string> params;
    std::string user_agent;
    std::string accept_encoding;
};

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Answers are given in order; the last one repeats.
    void answer(CannedAnswer canned);
    [[nodiscard]] std::string base_url() const;
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::vector<SeenRequest> requests() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<CannedAnswer> answers_;
    std::size_t next_answer_ = 0;
    std::vector<SeenRequest> seen_;
};

// A loopback port with nothing listening on it (bound, then released).
int unused_loopback_port();

}  // namespace morvik::testing
