#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "morvik/models.h"

namespace morvik {

// What a download worker hands back to the window: exactly one message per download.
struct ResultMessage {
    std::string kind;  // "ohlc_options", "success" or "error"
    // "ohlc_options": the prepared download; "success": the saved file; "error": the failure's text.
    std::variant<PreparedDownload, DownloadResult, std::string> payload;
};

// A first-in first-out queue shared by the interface thread and a worker. Both sides hold it through
// a shared_ptr, so a worker still running when the window goes away posts into a live queue.
class ResultQueue {
public:
    void put(ResultMessage message) {
        const std::scoped_lock lock(mutex_);
        messages_.push_back(std::move(message));
    }

    // The oldest message, or absent at once when there is none.
    std::optional<ResultMessage> try_get() {
        const std::scoped_lock lock(mutex_);
        if (messages_.empty()) {
            return std::nullopt;
        }
        ResultMessage message = std::move(messages_.front());
        messages_.pop_front();
        return message;
    }

private:
    std::mutex mutex_;
    std::deque<ResultMessage> messages_;
};

}  // namespace morvik
