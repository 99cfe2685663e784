#pragma once

#include <filesystem>
#include <string_view>

namespace morvik {

// The folder holding the program's data files: the installed data folder of a packaged build
// (found next to the executable), else the source tree.
const std::filesystem::path& asset_base_dir();

// `relative` (such as "assets/legal/terms_ja.txt") resolved against `base`.
std::filesystem::path bundled_asset_path(std::string_view relative,
                                         const std::filesystem::path& base = asset_base_dir());

// The whole file as UTF-8 text with CR LF and CR read as LF. Throws FileAccessError when the file
// cannot be opened or read, or is not valid UTF-8.
std::string read_utf8_text_file(const std::filesystem::path& file);

}  // namespace morvik
