/*
 * Locates the program's data folder and reads files as bytes or as checked UTF-8 text, throwing
 * FileAccessError with the path and the cause on failure. Paths move between std::filesystem,
 * QString and UTF-8 strings through the helpers here, which keep non-ASCII folder names intact.
 * asset_base_dir caches its answer in function-local statics, one for calls made before an
 * application object exists and one for calls made after.
 */
#include "morvik/assets.h"

#include <system_error>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include "morvik/errors.h"

namespace morvik {

namespace {

std::filesystem::path path_from_qstring(const QString& text) { return {text.toStdU16String()}; }

QString qstring_from_path(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

std::string utf8_from_qstring(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

const std::filesystem::path& asset_base_dir() {
    if (QCoreApplication::instance() == nullptr) {
        // Without an application object there is no executable folder, so the source tree is
        // returned. This cached value is separate from the one below.
        static const std::filesystem::path source_tree = path_from_utf8(MORVIK_SOURCE_DIR);
        return source_tree;
    }
    // Computed once, on the first call made after the application exists, and reused for the rest
    // of the run.
    static const std::filesystem::path base =
        find_asset_base_dir(path_from_qstring(QCoreApplication::applicationDirPath()));
    return base;
}

std::filesystem::path find_asset_base_dir(const std::filesystem::path& executable_dir) {
    // For example, an executable folder /opt/app/bin gives /opt/app/<data subfolder> once the ".."
    // is normalized away.
    const auto installed =
        (executable_dir / ".." / path_from_utf8(MORVIK_INSTALL_DATA_SUBDIR)).lexically_normal();
    // The error_code overload makes a missing or unreadable folder count as absent instead of
    // throwing.
    std::error_code error;
    if (std::filesystem::is_directory(installed, error)) {
        return installed;
    }
    return path_from_utf8(MORVIK_SOURCE_DIR);
}

std::filesystem::path bundled_asset_path(std::string_view relative, const std::filesystem::path& base) {
    return base / path_from_utf8(relative);
}

std::string read_file_bytes(const std::filesystem::path& file) {
    QFile input(qstring_from_path(file));
    // The message is built only on failure, so errorString describes the failure that just
    // happened.
    const auto fail = [&file, &input]() {
        return FileAccessError("ファイル「" + path_to_utf8(file) +
                               "」を読み込めませんでした: " + utf8_from_qstring(input.errorString()));
    };
    if (!input.open(QIODevice::ReadOnly)) {
        throw fail();
    }
    const QByteArray bytes = input.readAll();
    // readAll can return partial data without throwing, so the device error is checked after it.
    if (input.error() != QFileDevice::NoError) {
        throw fail();
    }
    return bytes.toStdString();
}

std::string read_utf8_text_file(const std::filesystem::path& file) {
    const std::string bytes = read_file_bytes(file);
    if (!is_valid_utf8(bytes)) {
        throw FileAccessError("ファイル「" + path_to_utf8(file) +
                              "」はUTF-8のテキストとして読み込めませんでした。");
    }
    std::string text;
    text.reserve(bytes.size());
    // For example, "a\r\nb\rc" becomes "a\nb\nc": a lone CR and a CR LF pair each give one LF.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            text.push_back('\n');
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
        } else {
            text.push_back(bytes[i]);
        }
    }
    return text;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t size = bytes.size();
    while (i < size) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // The allowed range of the second byte narrows for E0, ED, F0 and F4 to exclude overlong forms,
        // surrogates and values past U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) {
                low = 0xA0;
            } else if (lead == 0xED) {
                high = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;
            }
        } else {
            // Bytes 80 to C1 and F5 to FF never start a sequence. The range 80 to BF holds
            // continuation bytes, C0 and C1 would only give overlong forms, and F5 and above lie
            // past U+10FFFF.
            return false;
        }
        // A sequence cut off by the end of the input is invalid.
        if (size - i < length) {
            return false;
        }
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        // For example, E0 80 80 is an overlong form and fails here because 80 is below A0. ED A0
        // 80 would be a surrogate and fails because A0 is above 9F.
        if (second < low || second > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (next < 0x80 || next > 0xBF) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::filesystem::path path_from_utf8(std::string_view text) {
    // Going through std::u8string makes the path read the bytes as UTF-8 rather than in the
    // platform's narrow encoding.
    return {std::u8string(text.begin(), text.end())};
}

std::string path_to_utf8(const std::filesystem::path& path) {
    // make_preferred works on a copy, so the result uses the platform's separator (a backslash on
    // Windows) without changing the argument.
    const std::u8string text = std::filesystem::path(path).make_preferred().u8string();
    return {text.begin(), text.end()};
}

}  // namespace morvik
