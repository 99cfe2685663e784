#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace morvik {

// The settings map: a JSON object whose members keep their order.
using Settings = nlohmann::ordered_json;

// The per-user settings folder ("Morvik" under APPDATA, Library/Application Support or
// XDG_CONFIG_HOME / ~/.config).
std::filesystem::path app_dir();

// app_dir() / "settings.json", fixed at first use.
const std::filesystem::path& settings_path();

// The map in `file`; an empty object when the file is missing, unreadable, not UTF-8, not JSON or
// not an object. Never throws.
Settings load_settings(const std::filesystem::path& file = settings_path());

// Replaces `file` atomically with the map. Throws std::filesystem::filesystem_error or
// std::runtime_error with a message for the user.
void save_settings(const Settings& settings, const std::filesystem::path& file = settings_path());

// Reads the file afresh, overlays `changes` (existing keys keep their place), saves and returns the
// merged map. Throws, leaving the file untouched, when the file exists but cannot be read.
Settings update_settings(const Settings& changes, const std::filesystem::path& file = settings_path());

}  // namespace morvik
