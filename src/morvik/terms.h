#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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

std::filesystem::path bundled_terms_path(std::string_view locale, const std::filesystem::path& base = asset_base_dir());

// The terms file of the locale. Throws FileAccessError.
std::string load_terms_text(std::string_view locale, const std::filesystem::path& base = asset_base_dir());

// The five-paragraph welcome shown above the terms at first start.
std::string initial_terms_introduction(std::string_view locale);

// Introduction, a blank line, 72 "=", a blank line, then the terms. Throws FileAccessError.
std::string load_initial_terms_text(std::string_view locale, const std::filesystem::path& base = asset_base_dir());

// Four lines: app version, consent version, effective date, last updated.
std::string terms_display_details(std::string_view app_version, std::string_view locale);

bool has_current_terms_consent(const Settings& settings);
bool needs_terms_consent(const Settings& settings);

}  // namespace morvik
