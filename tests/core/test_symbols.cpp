/*
 * Tests how typed symbols become provider notation for each market, and how the same trimming
 * feeds file names. normalize_symbol takes a market key from MARKETS and the typed text, trims
 * white space and applies that market's rules. On bad input it throws InputError with a fixed
 * Japanese message, which input_error_of turns into a string the tests can compare.
 * trim_white_space, sanitize_filename and default_file_stem are checked on their own and against
 * normalize_symbol, so symbol rules and saved file names agree.
 */
#include "morvik/symbols.h"

#include <gtest/gtest.h>

#include <string>

#include "morvik/errors.h"

namespace morvik {
namespace {

// These expected messages are compared exactly against InputError::what().
constexpr const char* EMPTY_SYMBOL = "銘柄コード / ティッカーを入力してください。";
constexpr const char* JP_FOUR_DIGITS = "日本株は4桁の銘柄コードで入力してください。例: 3382";
constexpr const char* FOREX_FORM = "為替は USDJPY、EURJPY、EURUSD のように入力してください。";
constexpr const char* BAD_MARKET = "市場タイプが不正です。";

// Returns the InputError message, or a marker when the call succeeds. Any other exception escapes.
std::string input_error_of(std::string_view market, std::string_view symbol) {
    try {
        normalize_symbol(market, symbol);
    } catch (const InputError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(Markets, ListsTheFiveKeysInWindowOrder) {
    // The keys must appear in this exact order, which is the order of markets in the window.
    EXPECT_EQ(MARKETS,
              (std::array<std::string_view, 5>{"jp_stock", "us_stock", "crypto", "future_index", "forex"}));
}

// One row of a table test. provider holds the expected output, or the expected error message in
// the rejection test.
struct SymbolCase {
    const char* market;
    const char* typed;
    const char* provider;
};

TEST(NormalizeSymbol, GivesTheProviderNotation) {
    // Japanese codes get .T appended, and .t is upper-cased, but digits are never converted, so
    // full-width and mathematical digits stay as typed. Crypto gets -USD unless a quote currency
    // is given. Upper-casing is full Unicode, so ß becomes SS. For forex, USD and JPY joined by a
    // slash, dash or space map to JPY=X. Other pairs get =X appended, and a typed =X is kept.
    const SymbolCase cases[] = {
        {"jp_stock", " 6758 ", "6758.T"},
        {"jp_stock", "7203", "7203.T"},
        {"jp_stock", "7203.t", "7203.T"},
        {"jp_stock",
         "\u3000"
         "7203\t",
         "7203.T"},                              // ideographic space from an input method
        {"jp_stock", "７２０３", "７２０３.T"},  // full-width digits are kept as typed
        {"jp_stock", "\U0001D7D5\U0001D7D6\U0001D7D7\U0001D7D8",
         "\U0001D7D5\U0001D7D6\U0001D7D7\U0001D7D8.T"},
        {"crypto", "btc", "BTC-USD"},
        {"crypto", "eth-jpy", "ETH-JPY"},
        {"us_stock", " aapl ", "AAPL"},
        {"us_stock", "straße", "STRASSE"},  // Unicode upper-casing
        {"future_index", "^dji", "^DJI"},
        {"future_index", "gc=f", "GC=F"},
        {"forex", "usd/jpy", "JPY=X"},
        {"forex", "USD-JPY", "JPY=X"},
        {"forex", "USD JPY", "JPY=X"},
        {"forex", "gbpjpy", "GBPJPY=X"},
        {"forex", "EUR/USD", "EURUSD=X"},
        {"forex", "usdjpy=x", "USDJPY=X"},
        {"forex", "JPY=X", "JPY=X"},
    };
    for (const SymbolCase& c : cases) {
        EXPECT_EQ(normalize_symbol(c.market, c.typed), c.provider) << c.market << " " << c.typed;
    }
}

TEST(NormalizeSymbol, RejectsBadInputWithItsMessage) {
    // Japanese codes must be exactly four digits with at most one .T suffix. Forex needs six ASCII
    // letters, so a digit or Ü fails. An unknown or empty market key gets its own message.
    const SymbolCase cases[] = {
        {"jp_stock", "67580", JP_FOUR_DIGITS},
        {"jp_stock", "6758.TT", JP_FOUR_DIGITS},
        {"jp_stock", "675", JP_FOUR_DIGITS},
        {"jp_stock", "67a8", JP_FOUR_DIGITS},
        {"jp_stock", "6758.T.T", JP_FOUR_DIGITS},
        {"forex", "USDJP", FOREX_FORM},
        {"forex", "USDJPYY", FOREX_FORM},
        {"forex", "US1JPY", FOREX_FORM},
        {"forex", "ÜSDJPY", FOREX_FORM},
        {"stocks", "AAPL", BAD_MARKET},
        {"", "AAPL", BAD_MARKET},
    };
    for (const SymbolCase& c : cases) {
        EXPECT_EQ(input_error_of(c.market, c.typed), c.provider) << c.market << " " << c.typed;
    }
}

TEST(NormalizeSymbol, BlankSymbolFailsInEveryMarket) {
    for (const std::string_view market : MARKETS) {
        // Blank input includes tab, ideographic space and newline.
        for (const char* blank : {"", "   ", "\t\u3000\n"}) {
            EXPECT_EQ(input_error_of(market, blank), EMPTY_SYMBOL) << market;
        }
    }
    // The blank check comes before the market check, since an unknown market with blank input
    // still reports the empty-symbol message.
    EXPECT_EQ(input_error_of("no_such_market", " "), EMPTY_SYMBOL);
}

TEST(TrimWhiteSpace, DropsEveryKindOfSurroundingWhiteSpaceOnly) {
    // Trimming removes Unicode white space such as ideographic space, no-break space, em space and
    // line separator, plus the controls 0x1C and 0x1F. Spaces inside the text are kept.
    EXPECT_EQ(trim_white_space("\u3000\t 7203 \u00a0\n"), "7203");
    EXPECT_EQ(trim_white_space("\x1c\x1f AAPL\u2003"), "AAPL");
    EXPECT_EQ(trim_white_space(" usd jpy "), "usd jpy");
    EXPECT_EQ(trim_white_space("\u3000 \u2028"), "");
    // Symbol rules and file names trim alike.
    EXPECT_EQ(normalize_symbol("us_stock",
                               "\x1c"
                               "aapl\u3000"),
              "AAPL");
    EXPECT_EQ(default_file_stem("\x1c"
                                "7203\u3000",
                                "\u3000トヨタ\x1f"),
              "7203_トヨタ");
}

TEST(SanitizeFilename, ReplacesTheNineCharactersAndControlCharacters) {
    EXPECT_EQ(sanitize_filename(R"(a\b/c:d*e?f"g<h>i|j)"), "a_b_c_d_e_f_g_h_i_j");
    EXPECT_EQ(sanitize_filename(std::string("a\x01"
                                            "b\x1f"
                                            "c\x7f"
                                            "d\n",
                                            8)),
              "a_b_c_d_");
    // The explicit length 3 keeps the embedded NUL in the string, and the NUL is replaced too.
    EXPECT_EQ(sanitize_filename(std::string("a\0b", 3)), "a_b");
    // The C1 controls U+0085 and U+009F are replaced, while the no-break space and é are kept, so
    // replacement works on code points, not bytes.
    EXPECT_EQ(sanitize_filename("a\u0085b\u009fc\u00a0d\u00e9"), "a_b_c\u00a0d\u00e9");
    EXPECT_EQ(sanitize_filename("トヨタ自動車 (株).-_"), "トヨタ自動車 (株).-_");
}

struct StemCase {
    const char* symbol;
    const char* name;
    const char* stem;
};

TEST(DefaultFileStem, CombinesTypedSymbolAndSafeName) {
    // A .T suffix on the typed symbol is dropped, even when repeated, and the symbol is
    // upper-cased. The name is trimmed and joined with _ only when it is not blank.
    const StemCase cases[] = {
        {"7203", "トヨタ自動車", "7203_トヨタ自動車"},
        {"7203.T", "", "7203"},
        {"aapl", "", "AAPL"},
        {"btc", "", "BTC"},
        {"AAPL", "A/B:C", "AAPL_A_B_C"},
        {" aapl ", "  Apple  ", "AAPL_Apple"},
        {"aapl", " \u3000 ", "AAPL"},
        {"7203.T.T", "", "7203"},
    };
    for (const StemCase& c : cases) {
        EXPECT_EQ(default_file_stem(c.symbol, c.name), c.stem) << c.symbol << " / " << c.name;
    }
}

TEST(DefaultFileStem, KeepsTheTypedSymbolInsideTheFolder) {
    // Separators in the symbol and the name become underscores, so the stem cannot point into or
    // out of another folder. Dots stay, so ../x gives .._X.
    const StemCase cases[] = {
        {"USD/JPY", "米ドル/円", "USD_JPY_米ドル_円"},
        {"../x", "", ".._X"},
        {"..\\..\\x", "", ".._.._X"},
        {"C:x", "", "C_X"},
        {"a\tb", "n\x01m", "A_B_n_m"},
    };
    for (const StemCase& c : cases) {
        const std::string stem = default_file_stem(c.symbol, c.name);
        EXPECT_EQ(stem, c.stem) << c.symbol;
        EXPECT_EQ(stem.find_first_of("/\\:"), std::string::npos);
    }
}

}  // namespace
}  // namespace morvik
