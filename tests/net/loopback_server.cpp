/*
 * Runs an HTTP server on a loopback port in its own thread for network tests. It answers every GET
 * with canned answers queued through answer and records each request for requests. A single
 * handler serves all paths: under mutex_ it records the request and takes the next answer,
 * repeating the last one once the queue is used up. CannedAnswer builders return changed copies,
 * so one base reply can become a delayed, chunked, cut-short or extra-header variant. The
 * destructor sets stopping_ before stopping the server, so slow handlers end early.
 */
#include "loopback_server.h"

#include <stdexcept>

#include <httplib.h>

namespace morvik::testing {

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {
    // Only one request is served per connection, so each request in a test uses its own
    // connection.
    server_->set_keep_alive_max_count(1);
    // The pattern matches any path, newlines included.
    server_->Get(R"([\s\S]*)", [this](const httplib::Request& request, httplib::Response& response) {
        CannedAnswer canned;
        {
            const std::lock_guard lock(mutex_);
            seen_.push_back(SeenRequest{.path = request.path,
                                        .target = request.target,
                                        .params = {request.params.begin(), request.params.end()},
                                        .user_agent = request.get_header_value("User-Agent"),
                                        .accept_encoding = request.get_header_value("Accept-Encoding")});
            if (!answers_.empty()) {
                // Answers are served in order, and once the queue is used up the last one repeats.
                // With two answers, requests get answers 0, 1, 1, 1. With none queued, a default
                // CannedAnswer is used.
                canned = answers_[std::min(next_answer_, answers_.size() - 1)];
                ++next_answer_;
            }
        }
        // Sleep in small steps so that stopping the server never waits long for a slow answer.
        const auto until = std::chrono::steady_clock::now() + canned.delay;
        while (std::chrono::steady_clock::now() < until && !stopping_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        response.status = canned.status;
        for (const auto& [name, value] : canned.headers) {
            response.set_header(name, value);
        }
        if (canned.declared_length) {
            // The announced length is never reached. The provider writes the whole body at offset
            // 0 and then returns false, which ends the response early.
            response.set_content_provider(
                *canned.declared_length, canned.content_type,
                [body = canned.body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset == 0) {
                        sink.write(body.data(), body.size());
                    }
                    return false;  // hang up before the announced length
                });
        } else if (canned.chunked) {
            response.set_chunked_content_provider(
                canned.content_type, [body = canned.body](std::size_t offset, httplib::DataSink& sink) {
                    // The body is sent in pieces of at most 4096 bytes, with offset counting what
                    // has been sent so far. For example, 10000 bytes go out as 4096, 4096 and
                    // 1808, followed by done.
                    constexpr std::size_t PIECE = 4096;
                    if (offset < body.size()) {
                        sink.write(body.data() + offset, std::min(PIECE, body.size() - offset));
                    } else {
                        sink.done();
                    }
                    return true;
                });
        } else {
            response.set_content(canned.body, canned.content_type.c_str());
        }
    });
    // Binding before listening gives the real port at once, so base_url is correct as soon as the
    // constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("the test server could not bind a loopback port");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits up to 500 steps of 2 ms for the listener thread to start. The constructor returns even
    // if it has not started by then.
    for (int wait = 0; wait < 500 && !server_->is_running(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

LoopbackServer::~LoopbackServer() {
    // stopping_ is set first, so a handler in its delay loop leaves within about 10 ms and stop
    // does not wait out the full delay.
    stopping_ = true;
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

CannedAnswer CannedAnswer::with_header(std::string name, std::string value) const {
    // Each builder copies *this and changes one field. Headers accumulate, so calls can be
    // chained.
    CannedAnswer copy = *this;
    copy.headers.emplace_back(std::move(name), std::move(value));
    return copy;
}

CannedAnswer CannedAnswer::after(std::chrono::milliseconds wait) const {
    CannedAnswer copy = *this;
    copy.delay = wait;
    return copy;
}

CannedAnswer CannedAnswer::cut_short_of(std::size_t announced_length) const {
    CannedAnswer copy = *this;
    copy.declared_length = announced_length;
    return copy;
}

CannedAnswer CannedAnswer::in_chunks() const {
    CannedAnswer copy = *this;
    copy.chunked = true;
    return copy;
}

CannedAnswer reply(int status, std::string body) {
    CannedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

void LoopbackServer::answer(CannedAnswer canned) {
    // Answers may be queued while the server runs, and the mutex orders this against the handler
    // thread.
    const std::lock_guard lock(mutex_);
    answers_.push_back(std::move(canned));
}

std::string LoopbackServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<SeenRequest> LoopbackServer::requests() const {
    const std::lock_guard lock(mutex_);
    return seen_;
}

int unused_loopback_port() {
    // A probe server binds a free port, and that port is released when the probe is destroyed at
    // the end of this function.
    const LoopbackServer probe;
    return probe.port();  // free again once `probe` has stopped
}

}  // namespace morvik::testing
