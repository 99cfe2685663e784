#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvik {

struct Preset {
    std::string_view market;
    std::string_view symbol;        // as the user would type it
    std::string_view name;          // Japanese display name, used for the file name in both languages
    std::string_view english_name;  // only for the English list label

    // "トヨタ自動車 (7203)" in Japanese, "Toyota Motor (7203)" in English.
    [[nodiscard]] std::string label_for_locale(std::string_view locale) const;
};

extern const std::vector<Preset> PRESETS;

// The presets of one market in table order; empty for an unknown key.
std::vector<Preset> presets_for_market(std::string_view market);

}  // namespace morvik
