#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "morvik/market_data.h"

class QWidget;

namespace morvik {

enum class MessageKind { Information, Error };

// The outside world as the window sees it. run_app fills it with the real things; tests with fakes.
struct Services {
    std::shared_ptr<const MarketDataClient> market_data;  // called on the worker thread; may be null
    std::function<std::optional<std::filesystem::path>(QWidget* parent, const std::filesystem::path& start)>
        choose_folder;
    std::function<void(QWidget* parent, MessageKind kind, const QString& title, const QString& text)>
        show_message;
    std::function<void(bool success)> play_sound;
    std::filesystem::path settings_file;
    std::filesystem::path asset_base;  // empty: the data folder of this installation, found at start
};

}  // namespace morvik
