/*
 * Checks loading of the bundled third-party license notices and of asset paths.
 * read_utf8_text_file reads a file's bytes, refuses invalid UTF-8 and turns CR and CRLF line ends
 * into LF. load_third_party_licenses_text reads THIRD_PARTY_LICENSES.txt from a base folder and
 * throws FileAccessError when it cannot. third_party_licenses_text_for_display turns every such
 * failure into a fixed Japanese message. The asset tests check that an installed share folder
 * beside bin is preferred over the source tree.
 */
#include "morvik/licenses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvik/assets.h"
#include "morvik/errors.h"
#include "support/temp_dir.h"

namespace morvik {
namespace {

using morvik::testing::TempDir;
using morvik::testing::write_file;

TEST(ThirdPartyLicenses, ShowsTheNoticesWithLineBreaksNormalised) {
    TempDir temp;
    // Mixed CRLF, lone CR and LF endings must all come out as LF.
    write_file(temp.path() / "THIRD_PARTY_LICENSES.txt", "Qt — LGPL-3.0\r\nzlib\rcurl\n");
    EXPECT_EQ(bundled_license_path(temp.path()), temp.path() / "THIRD_PARTY_LICENSES.txt");
    EXPECT_EQ(load_third_party_licenses_text(temp.path()), "Qt — LGPL-3.0\nzlib\ncurl\n");
    EXPECT_EQ(third_party_licenses_text_for_display(temp.path()), "Qt — LGPL-3.0\nzlib\ncurl\n");
}

TEST(ThirdPartyLicenses, ShowsTheFixedJapaneseMessageWhenTheFileCannotBeRead) {
    TempDir temp;
    const auto file = temp.path() / "THIRD_PARTY_LICENSES.txt";
    // With no file present, loading throws, and the display variant returns the fixed message
    // instead.
    EXPECT_THROW(load_third_party_licenses_text(temp.path()), FileAccessError);
    EXPECT_EQ(third_party_licenses_text_for_display(temp.path()),
              "第三者ライセンス情報を読み込めませんでした。");

    // A lone Latin-1 byte is not valid UTF-8, so the file is treated as unreadable.
    write_file(file, "Copyright \xA9 2024 Latin-1");
    EXPECT_THROW(load_third_party_licenses_text(temp.path()), FileAccessError);
    EXPECT_EQ(third_party_licenses_text_for_display(temp.path()), LICENSE_LOAD_ERROR_MESSAGE);

    std::filesystem::remove(file);
    // A directory at the file's path is also reported as FileAccessError.
    std::filesystem::create_directory(file);
    EXPECT_THROW(load_third_party_licenses_text(temp.path()), FileAccessError);
    EXPECT_EQ(third_party_licenses_text_for_display(temp.path()), LICENSE_LOAD_ERROR_MESSAGE);
}

TEST(ThirdPartyLicenses, ShippedFileNamesEveryLinkedLibrary) {
    // Reads the notices shipped in the source tree and checks that every library name and license
    // name appears in them.
    const std::string text = load_third_party_licenses_text(MORVIK_SOURCE_DIR);
    for (const char* name : {"Qt 6", "GNU LESSER GENERAL PUBLIC LICENSE", "libcurl", "nlohmann/json",
                             "MIT License", "simdjson", "Apache License", "CLI11", "zlib", "OpenSSL"}) {
        EXPECT_NE(text.find(name), std::string::npos) << name;
    }
}

TEST(ReadUtf8TextFile, KeepsTextAndRefusesOtherBytes) {
    TempDir temp;
    const auto file = temp.path() / "text.txt";
    write_file(file,
               "\xEF\xBB\xBF"
               "a\r\n\r\nb\r");
    // A leading byte order mark is kept rather than stripped, while the CR line ends are still
    // converted.
    EXPECT_EQ(read_utf8_text_file(file),
              "\xEF\xBB\xBF"
              "a\n\nb\n");
    write_file(file, "");
    EXPECT_EQ(read_utf8_text_file(file), "");
    // A missing file throws FileAccessError instead of returning empty text.
    EXPECT_THROW(read_utf8_text_file(temp.path() / "missing.txt"), FileAccessError);
}

TEST(IsValidUtf8, AcceptsWellFormedTextOnly) {
    // Well-formed sequences must pass, including the smallest two-byte and the largest four-byte
    // ones. Overlong forms, surrogates, code points past U+10FFFF, truncated sequences and stray
    // continuation bytes must fail.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"plain ASCII", true},
        {"日本語と😀", true},
        {"\xC2\x80", true},
        {"\xF4\x8F\xBF\xBF", true},
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xE3\x81", false},          // cut short
        {"\x80", false},              // stray continuation
        {"\xFF", false},
        {"\xE3\x81\x82\xE3", false},
    };
    for (const auto& [bytes, valid] : cases) {
        EXPECT_EQ(is_valid_utf8(bytes), valid) << ::testing::PrintToString(bytes);
    }
}

TEST(AssetLocation, PrefersTheInstalledDataFolder) {
    TempDir temp;
    const auto bin = temp.path() / "bin";
    std::filesystem::create_directories(bin);
    // With no installed data folder next to bin, the source tree is used as the asset base.
    EXPECT_EQ(find_asset_base_dir(bin), std::filesystem::path(MORVIK_SOURCE_DIR));

    const auto installed = temp.path() / "share" / "vantri-data-tool";
    std::filesystem::create_directories(installed);
    // Once the share folder exists beside bin, it takes precedence over the source tree.
    EXPECT_EQ(find_asset_base_dir(bin), installed);

    // A relative asset path is joined onto the given base folder.
    EXPECT_EQ(bundled_asset_path("assets/legal/terms_ja.txt", installed),
              installed / "assets" / "legal" / "terms_ja.txt");
    // Core tests run without an application object, so the source tree serves.
    EXPECT_EQ(asset_base_dir(), std::filesystem::path(MORVIK_SOURCE_DIR));
}

}  // namespace
}  // namespace morvik
