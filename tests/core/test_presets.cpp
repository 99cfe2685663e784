/*
 * Tests for the fixed preset table PRESETS. presets_for_market returns the presets whose market
 * string matches exactly, in table order. label_for_locale formats a preset's name with its symbol
 * in parentheses and uses the English name only for the exact locale "en". Summing the per-market
 * lists over MARKETS checks that together they account for all 25 presets.
 */
#include "morvik/presets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvik/symbols.h"

namespace morvik {
namespace {

// Reduces presets to their symbols so that order and content can be compared in one expectation.
std::vector<std::string> symbols_of(const std::vector<Preset>& presets) {
    std::vector<std::string> symbols;
    for (const auto& preset : presets) {
        symbols.emplace_back(preset.symbol);
    }
    return symbols;
}

TEST(PresetsForMarket, ReturnsEachMarketsRowsInTableOrder) {
    EXPECT_EQ(PRESETS.size(), 25U);
    EXPECT_EQ(symbols_of(presets_for_market("forex")),
              (std::vector<std::string>{"USDJPY", "EURJPY", "EURUSD", "GBPJPY", "AUDJPY"}));
    EXPECT_EQ(symbols_of(presets_for_market("jp_stock")),
              (std::vector<std::string>{"3382", "7203", "6758", "9984", "8306"}));
    EXPECT_EQ(symbols_of(presets_for_market("crypto")), (std::vector<std::string>{"BTC", "ETH", "XRP"}));
    EXPECT_EQ(symbols_of(presets_for_market("future_index")),
              (std::vector<std::string>{"^GSPC", "^DJI", "^IXIC", "^N225", "GC=F", "SI=F", "CL=F"}));
    EXPECT_EQ(presets_for_market("us_stock").size(), 5U);
    EXPECT_TRUE(presets_for_market("bonds").empty());
    // Market names are matched case-sensitively, and an unknown market yields an empty list.
    EXPECT_TRUE(presets_for_market("FOREX").empty());

    std::size_t total = 0;
    // The per-market counts add up to the table size.
    for (const auto market : MARKETS) {
        total += presets_for_market(market).size();
    }
    EXPECT_EQ(total, PRESETS.size());
}

TEST(PresetLabel, UsesTheNameOfTheLanguage) {
    // Fixed table positions: index 14 is ^DJI and index 1 is 7203.
    const Preset& dow = PRESETS.at(14);
    EXPECT_EQ(dow.label_for_locale("en"), "Dow Jones Industrial Average (^DJI)");
    EXPECT_EQ(dow.label_for_locale("ja"), "Dow Jones (^DJI)");

    const Preset& toyota = PRESETS.at(1);
    EXPECT_EQ(toyota.label_for_locale("ja"), "トヨタ自動車 (7203)");
    EXPECT_EQ(toyota.label_for_locale("en"), "Toyota Motor (7203)");
    // Locale matching is exact: "EN" falls back to the Japanese name.
    EXPECT_EQ(toyota.label_for_locale("EN"), "トヨタ自動車 (7203)");

    const Preset usdjpy = presets_for_market("forex").front();
    EXPECT_EQ(usdjpy.name, "米ドル/円");
    // The English label of a forex pair comes from a name field separate from the Japanese name,
    // and the symbol is still appended.
    EXPECT_EQ(usdjpy.label_for_locale("en"), "USD/JPY (USDJPY)");
}

}  // namespace
}  // namespace morvik
