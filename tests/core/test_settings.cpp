/*
 * Tests the settings store: where the app folder lies on each platform, how save_settings writes
 * indented JSON with the platform line separator, how load_settings reads unusable content as an
 * empty object, and how update_settings merges changes into the file. Each file test works inside
 * a TempDir and compares raw bytes through read_file, so nl and with_platform_breaks turn LF-only
 * expectations into what the platform actually writes. fake_environment replaces real environment
 * variables, so app_dir_for can be checked for every platform from any host. The update tests rely
 * on load and save keeping member order and unknown values untouched.
 */
#include "morvik/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "morvik/assets.h"
#include "morvik/errors.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morvik {
namespace {

using morvik::testing::read_file;
using morvik::testing::TempDir;
using morvik::testing::write_file;

// The line separator the settings file is written with on this platform.
std::string nl() { return current_platform() == Platform::Windows ? "\r\n" : "\n"; }

// `text` with every LF turned into this platform's separator.
std::string with_platform_breaks(std::string_view text) {
    std::string result;
    for (const char c : text) {
        // Only LF is rewritten, so a CR already in the text stays as it is. For example, "{\n}"
        // becomes "{\r\n}" on Windows and stays "{\n}" elsewhere.
        if (c == '\n') {
            result += nl();
        } else {
            result.push_back(c);
        }
    }
    return result;
}

// Builds an EnvironmentLookup that answers only from the given map. The map is moved into the
// lambda, so it lives as long as the returned function. A name missing from the map gives nullopt.
// A present entry, even an empty one, goes through path_from_utf8, which lets the cases tell an
// unset variable from an empty one.
EnvironmentLookup fake_environment(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::filesystem::path> {
        const auto found = variables.find(std::string(name));
        if (found == variables.end()) {
            return std::nullopt;
        }
        return path_from_utf8(found->second);
    };
}

TEST(AppDir, FollowsEachPlatformsRules) {
    const std::filesystem::path home = "/home/user";
    struct Case {
        Platform platform;
        std::map<std::string, std::string> environment;
        std::filesystem::path expected;
    };
    // Windows uses APPDATA unless it is missing or empty, then falls back under home. macOS
    // ignores both variables. Other platforms use XDG_CONFIG_HOME unless it is missing or empty. A
    // variable that belongs to another platform never changes the result.
    const std::vector<Case> cases = {
        {Platform::Windows, {{"APPDATA", "C:/Users/u/AppData/Roaming"}}, "C:/Users/u/AppData/Roaming/Morvik"},
        {Platform::Windows, {}, home / "AppData" / "Roaming" / "Morvik"},
        {Platform::Windows, {{"APPDATA", ""}}, home / "AppData" / "Roaming" / "Morvik"},
        {Platform::Windows, {{"XDG_CONFIG_HOME", "/xdg"}}, home / "AppData" / "Roaming" / "Morvik"},
        {Platform::MacOS,
         {{"XDG_CONFIG_HOME", "/xdg"}, {"APPDATA", "/appdata"}},
         home / "Library" / "Application Support" / "Morvik"},
        {Platform::Other, {{"XDG_CONFIG_HOME", "/xdg"}}, std::filesystem::path("/xdg") / "Morvik"},
        {Platform::Other, {}, home / ".config" / "Morvik"},
        {Platform::Other, {{"XDG_CONFIG_HOME", ""}}, home / ".config" / "Morvik"},
        {Platform::Other, {{"APPDATA", "/appdata"}}, home / ".config" / "Morvik"},
    };
    for (const auto& c : cases) {
        // The expected path is streamed on failure so the failing case can be identified among the
        // nine.
        EXPECT_EQ(app_dir_for(c.platform, fake_environment(c.environment), home), c.expected)
            << c.expected.generic_string();
    }
}

TEST(AppDir, SettingsPathIsSettingsJsonInAppDir) {
    // settings_path and app_dir read the real environment, so only their relation and the last
    // folder name are checked, not a full path.
    EXPECT_EQ(settings_path(), app_dir() / "settings.json");
    EXPECT_EQ(app_dir().filename(), "Morvik");
}

TEST(SaveSettings, WritesTheExactFormat) {
    TempDir temp;
    const auto file = temp.path() / "nested" / "folder" / "settings.json";
    Settings settings = Settings::object();
    settings["output_dir"] = "/home/ユーザー/株価データ";
    settings["locale"] = "ja";
    // Nested members keep insertion order and arrays put one element per line. Empty containers
    // stay as [] and {} on a single line.
    settings["window"] = {{"sizes", Settings::array({1, 2.5, -3})},
                          {"empty_list", Settings::array()},
                          {"empty_map", Settings::object()},
                          {"note", "a \"quoted\"\nline"}};
    // The nested folders do not exist yet, so save_settings has to create them.
    save_settings(settings, file);

    // There is no line break after the final closing brace. The quote and LF inside note are
    // escaped as \" and \n.
    EXPECT_EQ(read_file(file), with_platform_breaks("{\n"
                                                    "  \"output_dir\": \"/home/ユーザー/株価データ\",\n"
                                                    "  \"locale\": \"ja\",\n"
                                                    "  \"window\": {\n"
                                                    "    \"sizes\": [\n"
                                                    "      1,\n"
                                                    "      2.5,\n"
                                                    "      -3\n"
                                                    "    ],\n"
                                                    "    \"empty_list\": [],\n"
                                                    "    \"empty_map\": {},\n"
                                                    "    \"note\": \"a \\\"quoted\\\"\\nline\"\n"
                                                    "  }\n"
                                                    "}"));
}

TEST(SaveSettings, WritesAnEmptyMapAsBraces) {
    TempDir temp;
    const auto file = temp.path() / "settings.json";
    save_settings(Settings::object(), file);
    // An empty object is written as {} with no separator at all, so this comparison needs no
    // with_platform_breaks.
    EXPECT_EQ(read_file(file), "{}");
}

TEST(SaveSettings, ReplacesTheFileAndLeavesNoTemporaryFile) {
    TempDir temp;
    const auto file = temp.path() / "settings.json";
    // The old content is longer than the new, so any leftover tail from writing in place would
    // show up in the comparison below.
    write_file(file, "{\"locale\": \"en\", \"output_dir\": \"/a/much/longer/value/than/the/next/one\"}");
    save_settings(Settings{{"locale", "ja"}}, file);

    EXPECT_EQ(read_file(file), with_platform_breaks("{\n  \"locale\": \"ja\"\n}"));
    // Listing the folder afterwards proves settings.json is its only entry, so no side file
    // remains.
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
        entries.push_back(entry.path().filename());
    }
    EXPECT_EQ(entries, std::vector<std::filesystem::path>{"settings.json"});
}

TEST(SaveSettings, FailsWithAMessageAndLeavesNoTemporaryFile) {
    TempDir temp;
    // A folder where the file should be cannot be replaced by a file.
    const auto file = temp.path() / "settings.json";
    std::filesystem::create_directory(file);
    // The file inside keeps the blocking folder non-empty, and its content is checked after the
    // failed save.
    write_file(file / "inside.txt", "kept");

    EXPECT_THROW(save_settings(Settings{{"locale", "ja"}}, file), std::runtime_error);
    EXPECT_EQ(read_file(file / "inside.txt"), "kept");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temp.path())) {
        ++entries;
    }
    // Only the blocking folder may remain; a count of 1 means the failed save left no extra file.
    EXPECT_EQ(entries, 1U);
}

TEST(SaveSettings, FailsWhenTheFolderCannotBeCreated) {
    TempDir temp;
    // A plain file where a parent folder should be makes creating the folder chain fail.
    write_file(temp.path() / "blocker", "a file, not a folder");
    try {
        save_settings(Settings{{"locale", "ja"}}, temp.path() / "blocker" / "settings.json");
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        // The message must contain the Japanese wording for the settings file, and any other
        // exception type escapes the catch.
        EXPECT_NE(std::string(error.what()).find("設定ファイル"), std::string::npos) << error.what();
    }
}

TEST(LoadSettings, ReadsAMissingFileAsEmpty) {
    TempDir temp;
    // A missing file inside a missing folder loads as an empty object instead of throwing.
    EXPECT_EQ(load_settings(temp.path() / "absent" / "settings.json"), Settings::object());
}

TEST(LoadSettings, ReadsBadContentAsEmpty) {
    // Every case must load as an empty object. The cases cover top levels that are not objects,
    // encoding problems at the byte level, syntax errors, a second value after the first, an empty
    // file and nesting 10000 levels deep.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"array", "[\"locale\", \"en\"]"},
        {"bare string", "\"en\""},
        {"number", "42"},
        {"null", "null"},
        {"byte-order mark", "\xEF\xBB\xBF{\"locale\": \"en\"}"},
        {"invalid UTF-8 in a value", "{\"locale\": \"en\", \"output_dir\": \"/tmp/\xFF\xFE\"}"},
        {"UTF-8 encoded surrogate", "{\"output_dir\": \"\xED\xA0\x80\"}"},
        {"Latin-1 text", "{\"output_dir\": \"/tmp/caf\xE9\"}"},
        {"invalid JSON", "{\"locale\": \"en\",}"},
        {"truncated", "{\"locale\": \"en\""},
        {"two values", "{\"locale\": \"en\"} {}"},
        {"empty file", ""},
        {"deeply nested", "{\"a\": " + std::string(10000, '[') + std::string(10000, ']') + "}"},
    };
    TempDir temp;
    const auto file = temp.path() / "settings.json";
    // All cases share one file, and each write_file replaces the previous bytes before loading.
    for (const auto& [name, bytes] : cases) {
        write_file(file, bytes);
        EXPECT_EQ(load_settings(file), Settings::object()) << name;
    }
}

TEST(LoadSettings, ReadsAnObjectInFileOrder) {
    TempDir temp;
    const auto file = temp.path() / "settings.json";
    // CRLF breaks are accepted. The keys are out of alphabetical order, so a container that sorted
    // its keys would fail the key check.
    write_file(file, "{\r\n  \"z\": 1,\r\n  \"locale\": \"en\",\r\n  \"a\": {\"b\": [true, null]}\r\n}\r\n");
    const Settings settings = load_settings(file);
    std::vector<std::string> keys;
    for (const auto& item : settings.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "locale", "a"}));
    EXPECT_EQ(settings["locale"], "en");
}

TEST(LoadSettings, KeepsValuesItDoesNotKnowThroughASave) {
    // Written as the program writes, a file survives a load and a save byte for byte.
    const std::string original = with_platform_breaks(
        "{\n"
        "  \"locale\": \"en\",\n"
        "  \"counts\": [\n"
        "    0,\n"
        "    -1,\n"
        "    9223372036854775807,\n"
        "    -9223372036854775808,\n"
        "    18446744073709551615,\n"
        "    0.1,\n"
        "    2.5,\n"
        "    -0.0,\n"
        "    1e+300,\n"
        "    1.7976931348623157e+308,\n"
        "    5e-324\n"
        "  ],\n"
        "  \"nested\": {\n"
        "    \"empty_list\": [],\n"
        "    \"empty_map\": {},\n"
        "    \"lists\": [\n"
        "      [],\n"
        "      [\n"
        "        {}\n"
        "      ]\n"
        "    ],\n"
        "    \"flags\": [\n"
        "      true,\n"
        "      false,\n"
        "      null\n"
        "    ]\n"
        "  },\n"
        "  \"text\": \"日本語 \\\"quote\\\" \\\\ \\t \\u0001 é 🙂\"\n"
        "}");
    TempDir temp;
    const auto file = temp.path() / "settings.json";
    write_file(file, original);
    // The numbers cover signed and unsigned 64-bit limits, negative zero and double extremes. The
    // saved text matches only if each number is written back exactly as shown.
    const auto loaded = load_settings(file);
    // The size is checked first, so the test stops here if parsing fell back to an empty object.
    ASSERT_EQ(loaded.size(), 4U);
    save_settings(loaded, file);
    EXPECT_EQ(read_file(file), original);
}

TEST(UpdateSettings, KeepsOtherMembersInPlace) {
    TempDir temp;
    const auto file = temp.path() / "settings.json";
    // The existing file is compact and on one line; after the update it is rewritten in the saved
    // layout.
    write_file(file,
               "{\"terms_consent_version\": \"2026-08-07\", \"window\": {\"x\": 10, \"tags\": []}, "
               "\"locale\": \"ja\", \"output_dir\": \"C:\\\\データ\"}");

    // The existing locale is replaced where it stands and new_key is appended at the end. All
    // other members keep their order and values.
    const Settings merged = update_settings(Settings{{"locale", "en"}, {"new_key", 3}}, file);

    const std::string expected = with_platform_breaks(
        "{\n"
        "  \"terms_consent_version\": \"2026-08-07\",\n"
        "  \"window\": {\n"
        "    \"x\": 10,\n"
        "    \"tags\": []\n"
        "  },\n"
        "  \"locale\": \"en\",\n"
        "  \"output_dir\": \"C:\\\\データ\",\n"
        "  \"new_key\": 3\n"
        "}");
    EXPECT_EQ(read_file(file), expected);
    // The returned object equals what a fresh load of the written file gives.
    EXPECT_EQ(merged, load_settings(file));
}

TEST(UpdateSettings, CreatesTheFileWithOnlyTheChanges) {
    TempDir temp;
    // The Morvik parent folder does not exist yet, so update must create it the way save does.
    const auto file = temp.path() / "Morvik" / "settings.json";
    const Settings merged = update_settings(Settings{{"output_dir", "/home/ユーザー"}}, file);
    EXPECT_EQ(read_file(file), with_platform_breaks("{\n  \"output_dir\": \"/home/ユーザー\"\n}"));
    EXPECT_EQ(merged, (Settings{{"output_dir", "/home/ユーザー"}}));
}

TEST(UpdateSettings, ReplacesAMalformedFileWithTheChangesOnly) {
    TempDir temp;
    const auto file = temp.path() / "settings.json";
    // Malformed content counts as empty, so the earlier members are dropped and only the change is
    // written.
    write_file(file, "{\"terms_consent_version\": \"2026-08-07\", oops}");
    update_settings(Settings{{"locale", "en"}}, file);
    EXPECT_EQ(read_file(file), with_platform_breaks("{\n  \"locale\": \"en\"\n}"));
}

TEST(UpdateSettings, RefusesToOverwriteAFileThatCannotBeRead) {
    TempDir temp;
    // Something that exists but cannot be read as a file: a folder in the file's place.
    const auto file = temp.path() / "settings.json";
    std::filesystem::create_directory(file);
    write_file(file / "keep.txt", "kept");

    // load_settings tolerates the folder and gives an empty object. update_settings must not treat
    // that as a missing file and overwrite it.
    EXPECT_EQ(load_settings(file), Settings::object());
    try {
        update_settings(Settings{{"locale", "en"}}, file);
        FAIL() << "no exception";
    } catch (const FileAccessError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("設定ファイル"), std::string::npos) << message;
        EXPECT_NE(message.find(path_to_utf8(file)), std::string::npos) << message;
    }
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_EQ(read_file(file / "keep.txt"), "kept");
}

#ifndef _WIN32
TEST(UpdateSettings, RefusesToOverwriteAFileWithoutReadPermission) {
    // root can read files whatever their mode bits are, so an unreadable file can't be set up
    // there.
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop root";
    }
    TempDir temp;
    const auto file = temp.path() / "settings.json";
    const std::string original = "{\"locale\": \"ja\", \"terms_consent_version\": \"2026-08-07\"}";
    // Mode 0200 leaves only write permission for the owner, so the file exists and is writable but
    // cannot be read.
    write_file(file, original);
    ::chmod(file.c_str(), 0200);

    EXPECT_EQ(load_settings(file), Settings::object());
    EXPECT_THROW(update_settings(Settings{{"locale", "en"}}, file), FileAccessError);
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(read_file(file), original);
}
#endif

}  // namespace
}  // namespace morvik
