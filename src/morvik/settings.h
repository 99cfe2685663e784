#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace morvik {

// The settings map: a JSON object whose members keep their order.
using Settings = nlohmann::ordered_json;

inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";
inline constexpr std::string_view APP_DIR_NAME = "Morvik";

enum class Platform { Windows, MacOS, Other };

// An environment variable's value: absent when it is not set, an empty path when it is set but empty.
using EnvironmentLookup = std::function<std::optional<std::filesystem::path>(std::string_view name)>;

// The platform this program was built for.
Platform current_platform();

// The settings folder of `platform`: APPDATA (or home/AppData/Roaming) on Windows, home/Library/
// Application Support on macOS, XDG_CONFIG_HOME (or home/.config) elsewhere; then "Morvik". An
// empty variable counts as not set.
std::filesystem::path app_dir_for(Platform platform, const EnvironmentLookup& environment,
                                  const std::filesystem::path& home);

// The per-user settings folder of this computer: app_dir_for with the real environment and home.
std::filesystem::path app_dir();

// app_dir() / "settings.json", fixed at first use.
const std::filesystem::path& settings_path();

// The map in `file`; an empty object when the file is missing, unreadable, not UTF-8 (a byte-order
// mark included), not JSON or not an object. Never throws.
Settings load_settings(const std::filesystem::path& file = settings_path());

// The map as the file holds it: two-space indent, non-ASCII as itself, the platform's line
// separator, no final line break, "{}" when empty. Throws nlohmann::json::exception when a text
// value is not valid UTF-8.
std::string format_settings(const Settings& settings);

// Creates the folder and replaces `file` atomically with the map (a temporary file in the same
// folder renamed over it), so the file is never left half written. Throws std::runtime_error with a
// Japanese message naming the file and the cause.
void save_settings(const Settings& settings, const std::filesystem::path& file = settings_path());

// Reads the file afresh, overlays `changes` (existing keys keep their place, new ones are appended),
// saves and returns the merged map. A file with bad content is replaced. Throws FileAccessError,
// leaving the file untouched, when the file exists but cannot be read at the moment; throws as
// save_settings when writing fails.
Settings update_settings(const Settings& changes, const std::filesystem::path& file = settings_path());

}  // namespace morvik
