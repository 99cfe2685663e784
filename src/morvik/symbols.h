#pragma once

#include <array>
#include <string>
#include <string_view>

namespace morvik {

// Market keys in the order the window lists them.
inline constexpr std::array<std::string_view, 5> MARKETS = {"jp_stock", "us_stock", "crypto", "future_index",
                                                            "forex"};

// The symbol in the market-data service's notation (7203 -> 7203.T, btc -> BTC-USD, usdjpy -> JPY=X).
// Trims any Unicode white space and upper-cases (Unicode). Throws InputError.
std::string normalize_symbol(std::string_view market, std::string_view symbol);

// `text` without surrounding white space of any kind: Unicode spaces and separators (U+3000 from a
// Japanese input method included) and the ASCII control characters that count as white space.
// Every field typed by the user is trimmed this way.
std::string trim_white_space(std::string_view text);

// The provider symbol of a currency pair; `value` is already trimmed and upper-cased. Throws InputError.
std::string normalize_forex_symbol(std::string_view value);

// The name of a saved file without its extension: typed symbol (upper-cased, ".T" removed) and the
// display name, each made safe for a file name in the chosen folder.
std::string default_file_stem(std::string_view symbol, std::string_view display_name);

// Replaces \ / : * ? " < > | and control characters by "_".
std::string sanitize_filename(std::string_view text);

}  // namespace morvik
