/*
 * Holds the fixed table of preset symbols, grouped by market key, and builds their list labels.
 * Every field is a string_view onto a string literal, so the copies that presets_for_market
 * returns stay valid for the whole run. Labels use the English name only when the locale
 * normalizes to "en", and the Japanese name for every other locale.
 */
#include "morvik/presets.h"

#include "morvik/i18n.h"

namespace morvik {

// Entries of one market sit together, and their order here is the order presets_for_market
// returns. Symbols keep the short form a user types: no ".T" or "-USD" suffix, and forex pairs as
// six letters.
const std::vector<Preset> PRESETS = {
    {.market = "jp_stock", .symbol = "3382", .name = "セブン&アイ", .english_name = "Seven & i Holdings"},
    {.market = "jp_stock", .symbol = "7203", .name = "トヨタ自動車", .english_name = "Toyota Motor"},
    {.market = "jp_stock", .symbol = "6758", .name = "ソニーグループ", .english_name = "Sony Group"},
    {.market = "jp_stock",
     .symbol = "9984",
     .name = "ソフトバンクグループ",
     .english_name = "SoftBank Group"},
    {.market = "jp_stock",
     .symbol = "8306",
     .name = "三菱UFJ",
     .english_name = "Mitsubishi UFJ Financial Group"},
    {.market = "us_stock", .symbol = "AAPL", .name = "Apple", .english_name = "Apple"},
    {.market = "us_stock", .symbol = "MSFT", .name = "Microsoft", .english_name = "Microsoft"},
    {.market = "us_stock", .symbol = "NVDA", .name = "NVIDIA", .english_name = "NVIDIA"},
    {.market = "us_stock", .symbol = "TSLA", .name = "Tesla", .english_name = "Tesla"},
    {.market = "us_stock", .symbol = "AMZN", .name = "Amazon", .english_name = "Amazon"},
    {.market = "crypto", .symbol = "BTC", .name = "Bitcoin", .english_name = "Bitcoin"},
    {.market = "crypto", .symbol = "ETH", .name = "Ethereum", .english_name = "Ethereum"},
    {.market = "crypto", .symbol = "XRP", .name = "XRP", .english_name = "XRP"},
    {.market = "future_index", .symbol = "^GSPC", .name = "S&P 500", .english_name = "S&P 500"},
    {.market = "future_index",
     .symbol = "^DJI",
     .name = "Dow Jones",
     .english_name = "Dow Jones Industrial Average"},
    {.market = "future_index",
     .symbol = "^IXIC",
     .name = "NASDAQ Composite",
     .english_name = "NASDAQ Composite"},
    {.market = "future_index", .symbol = "^N225", .name = "日経平均", .english_name = "Nikkei 225"},
    {.market = "future_index", .symbol = "GC=F", .name = "金先物", .english_name = "Gold Futures"},
    {.market = "future_index", .symbol = "SI=F", .name = "銀先物", .english_name = "Silver Futures"},
    {.market = "future_index", .symbol = "CL=F", .name = "原油先物", .english_name = "WTI Crude Oil Futures"},
    {.market = "forex", .symbol = "USDJPY", .name = "米ドル/円", .english_name = "USD/JPY"},
    {.market = "forex", .symbol = "EURJPY", .name = "ユーロ/円", .english_name = "EUR/JPY"},
    {.market = "forex", .symbol = "EURUSD", .name = "ユーロ/米ドル", .english_name = "EUR/USD"},
    {.market = "forex", .symbol = "GBPJPY", .name = "英ポンド/円", .english_name = "GBP/JPY"},
    {.market = "forex", .symbol = "AUDJPY", .name = "豪ドル/円", .english_name = "AUD/JPY"},
};

std::string Preset::label_for_locale(std::string_view locale) const {
    // Only a locale that normalize_locale turns into exactly "en" picks the English name; for
    // example the BTC entry in English gives "Bitcoin (BTC)".
    const auto display = normalize_locale(std::string(locale)) == "en" ? english_name : name;
    std::string label(display);
    label += " (";
    label += symbol;
    label += ')';
    return label;
}

// Scans the whole table and copies each entry whose market matches exactly, so an unknown key
// gives an empty vector and the matches keep table order.
std::vector<Preset> presets_for_market(std::string_view market) {
    std::vector<Preset> found;
    for (const auto& preset : PRESETS) {
        if (preset.market == market) {
            found.push_back(preset);
        }
    }
    return found;
}

}  // namespace morvik
