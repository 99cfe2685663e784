#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "morvik/market_data.h"

class QLibrary;

namespace morvik {

// The name of the function the market-data component exports; it returns a new client that the
// caller owns.
inline constexpr const char* MARKET_DATA_MODULE_FACTORY = "morvik_create_market_data_client";
using MarketDataModuleFactory = MarketDataClient* (*)();

// Where the market-data component may be, in order: beside the executable, then in the
// installed library folder.
std::vector<std::filesystem::path> market_data_module_candidates(const std::filesystem::path& executable_dir);

// The market-data client of the separately built component, loaded at the first download rather
// than at start-up: the component brings the whole HTTP and TLS stack with it. A component that
// cannot be loaded fails the download with the missing-component message.
class ModuleMarketDataClient : public MarketDataClient {
public:
    // Without candidates they are found next to the running executable at the first download.
    explicit ModuleMarketDataClient(
        std::optional<std::vector<std::filesystem::path>> candidates = std::nullopt);
    ~ModuleMarketDataClient() override;
    ModuleMarketDataClient(const ModuleMarketDataClient&) = delete;
    ModuleMarketDataClient& operator=(const ModuleMarketDataClient&) = delete;

    [[nodiscard]] FetchedBars download(const std::string& ticker,
                                       const MarketDataQuery& query) const override;

private:
    const MarketDataClient* client() const;

    std::optional<std::vector<std::filesystem::path>> candidates_;
    mutable std::mutex mutex_;
    // The library is never unloaded: a worker may still be inside the client when the program ends.
    mutable std::unique_ptr<QLibrary> library_;
    mutable std::unique_ptr<MarketDataClient> client_;  // destroyed before the library object
};

}  // namespace morvik
