/*
 * Tests loading of the bundled terms text and the consent check. TermsFolder lays out assets/legal
 * under a TempDir with both language files. bundled_terms_path, load_terms_text and
 * load_initial_terms_text are called with that folder as the root. The first-start text joins
 * initial_terms_introduction, a line of 72 equals signs and the terms, and unknown locales fall
 * back to Japanese. needs_terms_consent and has_current_terms_consent compare a stored settings
 * value with TERMS_CONSENT_VERSION, and the last test reads the files shipped in the source tree.
 */
#include "morvik/terms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "morvik/errors.h"
#include "morvik/version.h"
#include "support/temp_dir.h"

namespace morvik {
namespace {

using morvik::testing::TempDir;
using morvik::testing::write_file;

// The line placed between the introduction and the terms, with a blank line on each side.
const std::string SEPARATOR(72, '=');

// An asset folder holding both terms files, written with Windows and old Mac line breaks.
class TermsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(temp.path() / "assets" / "legal");
        // The Japanese file mixes CRLF and a lone CR, so loading must turn each into LF, and CR CR
        // becomes two LFs.
        write_file(temp.path() / "assets" / "legal" / "terms_ja.txt", "第1条\r\n本文\r\rです。\n");
        write_file(temp.path() / "assets" / "legal" / "terms_en.txt", "Article 1\r\nText\r\n");
    }
    TempDir temp;
};

TEST_F(TermsFolder, PicksTheFileOfTheLanguage) {
    EXPECT_EQ(bundled_terms_path("en", temp.path()), temp.path() / "assets" / "legal" / "terms_en.txt");
    EXPECT_EQ(bundled_terms_path("ja", temp.path()), temp.path() / "assets" / "legal" / "terms_ja.txt");
    // An unknown locale gets the Japanese file.
    EXPECT_EQ(bundled_terms_path("fr", temp.path()), temp.path() / "assets" / "legal" / "terms_ja.txt");
    EXPECT_EQ(load_terms_text("en", temp.path()), "Article 1\nText\n");
    EXPECT_EQ(load_terms_text("ja", temp.path()), "第1条\n本文\n\nです。\n");
}

TEST_F(TermsFolder, FirstStartTextIsTheIntroductionThenTheSeparatorThenTheTerms) {
    EXPECT_EQ(load_initial_terms_text("en", temp.path()),
              initial_terms_introduction("en") + "\n\n" + SEPARATOR + "\n\nArticle 1\nText\n");
    const std::string japanese =
        initial_terms_introduction("ja") + "\n\n" + SEPARATOR + "\n\n第1条\n本文\n\nです。\n";
    EXPECT_EQ(load_initial_terms_text("ja", temp.path()), japanese);
    EXPECT_EQ(load_initial_terms_text("de", temp.path()), japanese);
}

TEST_F(TermsFolder, FailsWhenTheFileIsMissingOrNotUtf8) {
    // With the English file removed, loading must throw instead of falling back to Japanese.
    std::filesystem::remove(temp.path() / "assets" / "legal" / "terms_en.txt");
    EXPECT_THROW(load_terms_text("en", temp.path()), FileAccessError);
    EXPECT_THROW(load_initial_terms_text("en", temp.path()), FileAccessError);

    // These bytes are not valid UTF-8, so loading must throw rather than pass on wrongly decoded
    // text.
    write_file(temp.path() / "assets" / "legal" / "terms_ja.txt",
               "Shift_JIS \x97\x98\x97\x70\x8F\xF0\x8C\x8F");
    EXPECT_THROW(load_terms_text("ja", temp.path()), FileAccessError);
    EXPECT_THROW(load_initial_terms_text("ja", temp.path()), FileAccessError);
}

TEST(InitialTermsIntroduction, HasFiveParagraphsInEachLanguage) {
    for (const char* locale : {"ja", "en"}) {
        const std::string text = initial_terms_introduction(locale);
        std::vector<std::string> paragraphs;
        std::size_t start = 0;
        // Splits on blank lines: each \n\n ends one paragraph, and whatever follows the last one
        // forms the final paragraph.
        for (auto end = text.find("\n\n"); end != std::string::npos; end = text.find("\n\n", start)) {
            paragraphs.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        paragraphs.push_back(text.substr(start));
        ASSERT_EQ(paragraphs.size(), 5U) << locale;
        for (const auto& paragraph : paragraphs) {
            EXPECT_FALSE(paragraph.empty()) << locale;
            // A paragraph holds no single line break, so each one is a single line.
            EXPECT_EQ(paragraph.find('\n'), std::string::npos) << locale << ": " << paragraph;
        }
        // The first paragraph must mention CSV and the second must name the tool.
        EXPECT_NE(paragraphs[0].find("CSV"), std::string::npos) << locale;
        EXPECT_NE(paragraphs[1].find("Vantri"), std::string::npos) << locale;
    }
    EXPECT_NE(initial_terms_introduction("en"), initial_terms_introduction("ja"));
    EXPECT_EQ(initial_terms_introduction("xx"), initial_terms_introduction("ja"));
    EXPECT_NE(initial_terms_introduction("en").find("non-commercial"), std::string::npos);
    EXPECT_NE(initial_terms_introduction("ja").find("非商用"), std::string::npos);
}

TEST(TermsDisplayDetails, ListsTheVersionsInFourLines) {
    const std::string english = terms_display_details(APP_VERSION, "en");
    // The details are four lines joined by \n with no trailing break. English uses a colon
    // followed by a space.
    EXPECT_EQ(english,
              "App version: 1.0.1\nTerms consent version: 2026-08-07\nEffective date: 2026-08-07\n"
              "Last updated: 2026-08-07");
    EXPECT_TRUE(english.starts_with("App version: 1.0.1"));
    EXPECT_EQ(std::count(english.begin(), english.end(), '\n'), 3);

    const std::string japanese = terms_display_details("1.0.1", "ja");
    // Japanese uses full-width colons with no space after them.
    EXPECT_EQ(
        japanese,
        "アプリversion：1.0.1\n利用条件同意version：2026-08-07\n施行日：2026-08-07\n最終更新日：2026-08-07");
    // Locale matching is case-sensitive, so EN is not en and falls back to Japanese.
    EXPECT_EQ(terms_display_details("1.0.1", "EN"), japanese);
}

TEST(TermsConsent, IsCurrentOnlyForTheExactVersionText) {
    EXPECT_TRUE(
        has_current_terms_consent(Settings{{"locale", "en"}, {"terms_consent_version", "2026-08-07"}}));
    EXPECT_FALSE(needs_terms_consent(Settings{{"terms_consent_version", "2026-08-07"}}));

    // Consent counts only when the key is spelled exactly and its value is a string equal to the
    // current version. A trailing space, another version, a number, null, an array, a differently
    // cased key or a top-level array all still need consent.
    const std::vector<Settings> need_consent = {
        Settings::object(),
        Settings{{"terms_consent_version", "2025-01-01"}},
        Settings{{"terms_consent_version", "2026-08-07 "}},
        Settings{{"terms_consent_version", 20260807}},
        Settings{{"terms_consent_version", nullptr}},
        Settings{{"terms_consent_version", Settings::array({"2026-08-07"})}},
        Settings{{"Terms_Consent_Version", "2026-08-07"}},
        Settings::array({"terms_consent_version", "2026-08-07"}),
    };
    for (const auto& settings : need_consent) {
        // The dump is printed only to show which case failed.
        EXPECT_TRUE(needs_terms_consent(settings)) << settings.dump();
        EXPECT_FALSE(has_current_terms_consent(settings)) << settings.dump();
    }
}

TEST(ShippedTerms, AreReadableInBothLanguagesAndNameTheVersion) {
    // MORVIK_SOURCE_DIR gives the root of the source tree, so this test reads the real terms files
    // that ship with the app.
    const auto source_tree = std::filesystem::path(MORVIK_SOURCE_DIR);
    for (const char* locale : {"ja", "en"}) {
        const std::string text = load_terms_text(locale, source_tree);
        EXPECT_NE(text.find(TERMS_CONSENT_VERSION), std::string::npos) << locale;
        // No CR may remain after loading.
        EXPECT_EQ(text.find('\r'), std::string::npos) << locale;
    }
    EXPECT_TRUE(load_terms_text("ja", source_tree).starts_with("Vantri Data Tool 利用条件"));
    EXPECT_TRUE(load_terms_text("en", source_tree).starts_with("Vantri Data Tool Terms of Use"));
}

}  // namespace
}  // namespace morvik
