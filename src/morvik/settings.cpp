#include "morvik/settings.h"

#include <cstddef>
#include <string>
#include <system_error>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QtGlobal>

#include "morvik/assets.h"
#include "morvik/errors.h"

namespace morvik {

namespace {

// Deeper files are treated as damaged: nobody writes them by hand, and writing them back out would
// recurse that deep.
constexpr int MAX_SETTINGS_DEPTH = 512;

std::filesystem::path path_from_qstring(const QString& text) { return {text.toStdU16String()}; }

QString qstring_from_path(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

std::string utf8_from_qstring(const QString& text) { return text.toUtf8().toStdString(); }

std::optional<std::filesystem::path> real_environment(std::string_view name) {
    const std::string variable(name);
    if (!qEnvironmentVariableIsSet(variable.c_str())) {
        return std::nullopt;
    }
    return path_from_qstring(qEnvironmentVariable(variable.c_str()));
}

FileAccessError unreadable_settings(const std::filesystem::path& file, const std::string& cause) {
    return FileAccessError("設定ファイル「" + path_to_utf8(file) + "」を読み込めませんでした（" + cause +
                           "）。保存済みの設定を失わないよう、ファイルは変更していません。");
}

std::runtime_error unwritable_settings(const std::filesystem::path& file, const std::string& cause) {
    return std::runtime_error("設定ファイル「" + path_to_utf8(file) + "」を保存できませんでした（" + cause +
                              "）。");
}

// The file's bytes, or absent when there is no file. Throws FileAccessError when a file (or
// something else) is there but cannot be read.
std::optional<std::string> read_existing_settings(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return std::nullopt;
    }
    if (error) {
        throw unreadable_settings(file, error.message());
    }
    QFile input(qstring_from_path(file));
    if (!input.open(QIODevice::ReadOnly)) {
        throw unreadable_settings(file, utf8_from_qstring(input.errorString()));
    }
    const QByteArray bytes = input.readAll();
    if (input.error() != QFileDevice::NoError) {
        throw unreadable_settings(file, utf8_from_qstring(input.errorString()));
    }
    return bytes.toStdString();
}

bool nested_too_deep(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_SETTINGS_DEPTH) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The map held by the bytes, or an empty map when they are not a UTF-8 JSON object. The JSON reader
// would skip a byte-order mark; the file format does not allow one, so it is refused here first.
Settings parse_settings(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF") || !is_valid_utf8(bytes) || nested_too_deep(bytes)) {
        return Settings::object();
    }
    Settings parsed = Settings::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return Settings::object();
    }
    return parsed;
}

}  // namespace

Platform current_platform() {
#if defined(_WIN32)
    return Platform::Windows;
#elif defined(__APPLE__)
    return Platform::MacOS;
#else
    return Platform::Other;
#endif
}

std::filesystem::path app_dir_for(Platform platform, const EnvironmentLookup& environment,
                                  const std::filesystem::path& home) {
    const auto variable_or = [&environment](std::string_view name, const std::filesystem::path& fallback) {
        const auto value = environment(name);
        return value && !value->empty() ? *value : fallback;
    };
    const auto app_name = path_from_utf8(APP_DIR_NAME);
    switch (platform) {
        case Platform::Windows:
            return variable_or("APPDATA", home / "AppData" / "Roaming") / app_name;
        case Platform::MacOS:
            return home / "Library" / "Application Support" / app_name;
        case Platform::Other:
            break;
    }
    return variable_or("XDG_CONFIG_HOME", home / ".config") / app_name;
}

std::filesystem::path app_dir() {
    return app_dir_for(current_platform(), real_environment, path_from_qstring(QDir::homePath()));
}

const std::filesystem::path& settings_path() {
    static const std::filesystem::path path = app_dir() / path_from_utf8(SETTINGS_FILE_NAME);
    return path;
}

Settings load_settings(const std::filesystem::path& file) {
    try {
        const auto bytes = read_existing_settings(file);
        return bytes ? parse_settings(*bytes) : Settings::object();
    } catch (const std::exception&) {
        return Settings::object();
    }
}

std::string format_settings(const Settings& settings) {
    std::string text = settings.dump(2, ' ', /*ensure_ascii=*/false);
    if (current_platform() != Platform::Windows) {
        return text;
    }
    // Line breaks inside text values are written as \n escapes, so every raw LF is a separator.
    std::string windows_text;
    windows_text.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n') {
            windows_text.push_back('\r');
        }
        windows_text.push_back(c);
    }
    return windows_text;
}

void save_settings(const Settings& settings, const std::filesystem::path& file) {
    std::string text;
    try {
        text = format_settings(settings);
    } catch (const nlohmann::json::exception& error) {
        throw unwritable_settings(file, error.what());
    }
    const auto folder = file.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw unwritable_settings(file, error.message());
        }
    }
    // QSaveFile writes a temporary file beside the target and renames it over the target on commit
    // (MoveFileEx with MOVEFILE_REPLACE_EXISTING on Windows); it removes the temporary file when
    // anything fails, so a crash or a full disk never leaves a truncated settings file.
    QSaveFile output(qstring_from_path(file));
    if (!output.open(QIODevice::WriteOnly)) {
        throw unwritable_settings(file, utf8_from_qstring(output.errorString()));
    }
    const auto size = static_cast<qint64>(text.size());
    if (output.write(text.data(), size) != size) {
        const auto cause = utf8_from_qstring(output.errorString());
        output.cancelWriting();
        throw unwritable_settings(file, cause);
    }
    if (!output.commit()) {
        throw unwritable_settings(file, utf8_from_qstring(output.errorString()));
    }
}

Settings update_settings(const Settings& changes, const std::filesystem::path& file) {
    const auto bytes = read_existing_settings(file);
    Settings merged = bytes ? parse_settings(*bytes) : Settings::object();
    if (changes.is_object()) {
        for (const auto& change : changes.items()) {
            merged[change.key()] = change.value();
        }
    }
    save_settings(merged, file);
    return merged;
}

}  // namespace morvik
