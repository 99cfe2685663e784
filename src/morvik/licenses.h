#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "morvik/assets.h"

namespace morvik {

inline constexpr std::string_view THIRD_PARTY_LICENSES_ASSET_PATH = "THIRD_PARTY_LICENSES.txt";
inline constexpr std::string_view LICENSE_LOAD_ERROR_MESSAGE = "第三者ライセンス情報を読み込めませんでした。";

// THIRD_PARTY_LICENSES.txt in the asset folder `base`.
std::filesystem::path bundled_license_path(const std::filesystem::path& base = asset_base_dir());

// The notices file's whole text, CR LF and CR read as LF. Throws FileAccessError when it cannot be
// opened or read, or is not valid UTF-8.
std::string load_third_party_licenses_text(const std::filesystem::path& base = asset_base_dir());

// The notices, or LICENSE_LOAD_ERROR_MESSAGE (Japanese in every language) when the file is missing,
// unreadable or not valid UTF-8. Never throws.
std::string third_party_licenses_text_for_display(const std::filesystem::path& base = asset_base_dir());

}  // namespace morvik
