/*
 * Loads the market-data component on first use and forwards each download to the client it
 * creates. client() holds the mutex while it tries each candidate library in order. For each one
 * it resolves the exported factory, and it keeps the first library whose factory returns a
 * non-null client, so later calls reuse that client at once. While no candidate has given a
 * client, every call searches again and ends by throwing ProcessingError with the
 * missing-component message.
 */
#include "morvik/market_data_module.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QString>

#include "morvik/downloader.h"
#include "morvik/errors.h"

namespace morvik {

std::vector<std::filesystem::path> market_data_module_candidates(
    const std::filesystem::path& executable_dir) {
    // The u8 literal makes the built-in file name be read as UTF-8 text, whatever the narrow
    // character set is.
    const std::filesystem::path file = std::u8string_view(u8"" MORVIK_MARKET_DATA_MODULE_FILE);
    return {
        executable_dir / file,
        (executable_dir / ".." / MORVIK_INSTALL_MODULE_SUBDIR / file).lexically_normal(),
    };
}

ModuleMarketDataClient::ModuleMarketDataClient(std::optional<std::vector<std::filesystem::path>> candidates)
    : candidates_(std::move(candidates)) {}

ModuleMarketDataClient::~ModuleMarketDataClient() = default;

const MarketDataClient* ModuleMarketDataClient::client() const {
    const std::lock_guard lock(mutex_);
    if (client_) {
        return client_.get();
    }
    std::vector<std::filesystem::path> paths;
    if (candidates_) {
        paths = *candidates_;
    } else if (QCoreApplication::instance() != nullptr) {
        paths = market_data_module_candidates(QCoreApplication::applicationDirPath().toStdU16String());
    }
    for (const std::filesystem::path& path : paths) {
        auto library = std::make_unique<QLibrary>(QString::fromStdU16String(path.u16string()));
        library->setLoadHints(QLibrary::PreventUnloadHint);
        if (!library->load()) {
            continue;
        }
        const auto factory =
            reinterpret_cast<MarketDataModuleFactory>(library->resolve(MARKET_DATA_MODULE_FACTORY));
        if (factory == nullptr) {
            continue;
        }
        // A factory that returns null leaves client_ empty, and the search moves on to the next
        // candidate.
        client_.reset(factory());
        if (client_) {
            library_ = std::move(library);
            return client_.get();
        }
    }
    throw ProcessingError(std::string(MARKET_DATA_MISSING_MESSAGE));
}

FetchedBars ModuleMarketDataClient::download(const std::string& ticker, const MarketDataQuery& query) const {
    return client()->download(ticker, query);
}

}  // namespace morvik
