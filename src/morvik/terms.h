#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "morvik/assets.h"
#include "morvik/settings.h"

namespace morvik {

inline constexpr std::string_view TERMS_CONSENT_VERSION = "2026-08-07";
inline constexpr std::string_view TERMS_DISPLAY_VERSION = "2026-08-07";
inline constexpr std::string_view TERMS_EFFECTIVE_DATE_DISPLAY = "2026-08-07";
inline constexpr std::string_view TERMS_LAST_UPDATED_DATE_DISPLAY = "2026-08-07";
inline constexpr std::string_view TERMS_CONSENT_SETTING_KEY = "terms_consent_version";
inline constexpr std::string_view TERMS_ASSET_PATH_JA = "assets/legal/terms_ja.txt";
inline constexpr std::string_view TERMS_ASSET_PATH_EN = "assets/legal/terms_en.txt";
// Locale -> terms file, relative to the asset folder.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> TERMS_ASSET_PATHS = {{
    {"ja", TERMS_ASSET_PATH_JA},
    {"en", TERMS_ASSET_PATH_EN},
}};
// Separates the first-start introduction from the terms.
inline constexpr std::string_view TERMS_INTRODUCTION_SEPARATOR =
    "========================================================================";

// The terms file of the locale ("ja" for any code other than "en") in the asset folder `base`.
std::filesystem::path bundled_terms_path(std::string_view locale,
                                         const std::filesystem::path& base = asset_base_dir());

// The terms file's whole text, CR LF and CR read as LF. Throws FileAccessError when the file cannot
// be opened or read, or is not valid UTF-8.
std::string load_terms_text(std::string_view locale, const std::filesystem::path& base = asset_base_dir());

// The five-paragraph welcome shown above the terms at first start: English for "en", Japanese
// otherwise. No line break after the last paragraph.
std::string initial_terms_introduction(std::string_view locale);

// Introduction, a blank line, 72 "=", a blank line, then the terms. Throws FileAccessError.
std::string load_initial_terms_text(std::string_view locale,
                                    const std::filesystem::path& base = asset_base_dir());

// Four lines, no final line break: app version, consent version, effective date, last updated;
// English for "en", Japanese (full-width colons) otherwise.
std::string terms_display_details(std::string_view app_version, std::string_view locale);

// True exactly when the map's "terms_consent_version" is the text TERMS_CONSENT_VERSION.
bool has_current_terms_consent(const Settings& settings);
// The negation: a missing key, another version or a value that is not text all need consent.
bool needs_terms_consent(const Settings& settings);

}  // namespace morvik
