#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "morvik/settings.h"

namespace morvik {

inline constexpr std::string_view DEFAULT_LOCALE = "ja";
inline constexpr std::array<std::string_view, 2> SUPPORTED_LOCALES = {"ja", "en"};
inline constexpr std::string_view LOCALE_SETTING_KEY = "locale";

// Locale -> key -> template.
using Catalog = std::map<std::string, std::string, std::less<>>;
extern const std::map<std::string, Catalog, std::less<>> TRANSLATIONS;

// A value for a template placeholder: text (UTF-8), a whole number or a fraction.
using TemplateValue = std::variant<std::string, std::int64_t, double>;
using TemplateValues = std::vector<std::pair<std::string, TemplateValue>>;

// "ja" or "en" as given; anything else (absent, "EN", "fr") gives "ja".
std::string normalize_locale(const std::optional<std::string>& code);

// The map's "locale" when it is "ja" or "en", otherwise absent.
std::optional<std::string> saved_locale(const Settings& settings);

// The explicit code normalised when given, else saved_locale; absent means not chosen yet.
std::optional<std::string> startup_locale(const std::optional<std::string>& explicit_code,
                                          const Settings& settings);

// The catalog text for `key` with its placeholders filled ({name}, {invalid_rate:.2%}). Falls back to
// the Japanese catalog, then to the key itself; returns the template unchanged when a value is
// missing, the braces are malformed or a value does not fit its format.
std::string translate(std::string_view key, std::string_view locale = DEFAULT_LOCALE,
                      const TemplateValues& values = {});

}  // namespace morvik
