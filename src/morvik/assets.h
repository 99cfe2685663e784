#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace morvik {

// The folder holding the program's data files: the installed data folder of a packaged build
// (found next to the executable), else the source tree. Before an application object exists the
// executable's folder is unknown and the source tree is returned.
const std::filesystem::path& asset_base_dir();

// The installed data folder beside `executable_dir` (<executable_dir>/../share/vantri-data-tool)
// when it exists, else the source tree.
std::filesystem::path find_asset_base_dir(const std::filesystem::path& executable_dir);

// `relative` (such as "assets/legal/terms_ja.txt") resolved against `base`.
std::filesystem::path bundled_asset_path(std::string_view relative,
                                         const std::filesystem::path& base = asset_base_dir());

// The whole file as bytes. Throws FileAccessError, naming the file and the cause, when it cannot be
// opened or read.
std::string read_file_bytes(const std::filesystem::path& file);

// The whole file as UTF-8 text with CR LF and CR read as LF. A byte-order mark is kept. Throws
// FileAccessError when the file cannot be opened or read, or is not valid UTF-8.
std::string read_utf8_text_file(const std::filesystem::path& file);

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Conversions between paths and UTF-8 text that behave the same on every platform.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace morvik
