/*
 * Checks the translation catalogs and template filling. TRANSLATIONS maps "ja" and "en" to
 * catalogs with the same key set. translate looks a key up in the chosen language, falling back to
 * Japanese for an unsupported language and to the key itself for an unknown key. It then fills
 * {name} placeholders from TemplateValues. A template that is malformed, lacks a value, or
 * receives a value of the wrong kind is returned unfilled instead of raising an error.
 * normalize_locale and startup_locale narrow explicit and saved language choices to "ja" or "en".
 */
#include "morvik/i18n.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace morvik {
namespace {

// Collecting the keys into a sorted set lets the two catalogs be compared regardless of their
// iteration order.
std::set<std::string> keys_of(const Catalog& catalog) {
    std::set<std::string> keys;
    for (const auto& [key, text] : catalog) {
        keys.insert(key);
    }
    return keys;
}

// The count 55 fixes the catalog size, so adding or removing a key means changing both languages
// and this number.
TEST(Translations, BothLanguagesHoldTheSame55Keys) {
    ASSERT_EQ(TRANSLATIONS.size(), 2U);
    const auto& ja = TRANSLATIONS.at("ja");
    const auto& en = TRANSLATIONS.at("en");
    EXPECT_EQ(ja.size(), 55U);
    EXPECT_EQ(en.size(), 55U);
    EXPECT_EQ(keys_of(ja), keys_of(en));
    for (const auto& [key, text] : ja) {
        EXPECT_FALSE(text.empty()) << key;
        EXPECT_FALSE(en.at(key).empty()) << key;
    }
}

TEST(Translations, HoldTheExactTexts) {
    struct Entry {
        const char* key;
        const char* ja;
        const char* en;
    };
    const std::vector<Entry> entries = {
        {"app.title", "Vantri Data Tool v{version}", "Vantri Data Tool v{version}"},
        {"market.future_index", "先物・指数", "Futures & indices"},
        {"name_label", "銘柄名（任意）", "Name (optional)"},
        {"status.saved_ohlc",
         "保存完了: {path}\n取得期間: {start_date} ～ {end_date} / {row_count} 件\nOHLC不整合: 取得 "
         "{source_row_count} 件中 {invalid_count} 件 / 処理: {option}",
         "Saved: {path}\nData range: {start_date} to {end_date} / {row_count} rows\nInvalid OHLC: "
         "{invalid_count} "
         "of {source_row_count} fetched / Handling: {option}"},
        {"validation.symbol_required", "銘柄コード／ティッカーを入力してください。",
         "Please enter a symbol / ticker."},
        {"language.description", "使用する言語を選択してください。\nSelect the language to use.",
         "使用する言語を選択してください。\nSelect the language to use."},
        {"ohlc.drop_invalid_note",
         "途中の日付が欠けるため、1本送りや「次の取引日始値」を使う練習結果へ影響する場合があります。",
         "Missing dates can affect one-bar stepping or practice results that use the next trading day's "
         "open."},
        {"third_party_licenses.load_error", "第三者ライセンス情報を読み込めませんでした。",
         "The third-party license notices could not be loaded."},
    };
    for (const auto& entry : entries) {
        EXPECT_EQ(TRANSLATIONS.at("ja").at(entry.key), entry.ja) << entry.key;
        EXPECT_EQ(TRANSLATIONS.at("en").at(entry.key), entry.en) << entry.key;
    }
    // These language-choice texts must be identical in both catalogs.
    for (const char* key : {"language.dialog_title", "language.description", "language.continue"}) {
        EXPECT_EQ(TRANSLATIONS.at("ja").at(key), TRANSLATIONS.at("en").at(key)) << key;
    }
}

TEST(Translate, FillsTemplates) {
    // The "unused" entry shows that extra values are ignored, and row_count, an int64, is written
    // as plain digits.
    const TemplateValues saved = {{"path", std::string("/home/user/7203_トヨタ自動車.csv")},
                                  {"start_date", std::string("2024-01-04")},
                                  {"end_date", std::string("2024-12-30")},
                                  {"row_count", std::int64_t{245}},
                                  {"unused", std::string("ignored")}};
    EXPECT_EQ(translate("status.saved", "en", saved),
              "Saved: /home/user/7203_トヨタ自動車.csv\nData range: 2024-01-04 to 2024-12-30 / 245 rows");
    EXPECT_EQ(translate("status.saved", "ja", saved),
              "保存完了: /home/user/7203_トヨタ自動車.csv\n取得期間: 2024-01-04 ～ 2024-12-30 / 245 件");

    // invalid_rate is 4/300, about 0.013333, and the template's percentage spec turns it into
    // "1.33%".
    const TemplateValues detected = {{"fetched_count", std::int64_t{300}},
                                     {"invalid_count", std::int64_t{4}},
                                     {"invalid_rate", 4.0 / 300.0},
                                     {"recommended", std::string("① 不正行のみ除外")}};
    EXPECT_EQ(translate("ohlc.detected", "ja", detected),
              "OHLCとして成立しない行が検出されました。取得 300 件中 4 件（1.33%）です。推奨／初期選択: ① "
              "不正行のみ除外。最終決定は利用者が行います。");
    EXPECT_EQ(translate("ohlc.detected", "en", detected),
              "Rows that cannot form valid OHLC bars were found: 4 of 300 (1.33%). Recommended / selected by "
              "default: ① 不正行のみ除外. You make the final choice.");
    EXPECT_EQ(translate("app.title", "en", {{"version", std::string("1.0.1")}}), "Vantri Data Tool v1.0.1");
    // With no language given, Japanese is used, and an unsupported code such as "fr" also yields
    // the Japanese text.
    EXPECT_EQ(translate("market_type"), "市場タイプ");
    EXPECT_EQ(translate("status.ready", "fr"), "銘柄を入力してCSVをダウンロードできます。");
}

TEST(Translate, ShowsFractionsAsPercentagesWithTwoDecimals) {
    // A key the catalogs do not hold is its own template.
    const std::vector<std::pair<TemplateValue, std::string>> cases = {
        {0.005, "0.50%"},      {0.0123, "1.23%"},
        {0.0, "0.00%"},        {1.0, "100.00%"},
        {1.0 / 3.0, "33.33%"}, {2.0 / 3.0, "66.67%"},
        {0.99999, "100.00%"},  {0.00001, "0.00%"},
        {0.12345, "12.35%"},   {std::int64_t{1}, "100.00%"},
        {-0.25, "-25.00%"},
    };
    // The value is multiplied by 100 and rounded to two decimals. For example, 2/3 gives 66.67%,
    // 0.99999 rounds up to 100.00%, and the integer 1 is accepted as 100.00%.
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(translate("{invalid_rate:.2%}", "ja", {{"invalid_rate", value}}), expected) << expected;
    }
}

TEST(Translate, WritesPlainValuesInTheirOrdinaryForm) {
    const std::vector<std::pair<TemplateValue, std::string>> cases = {
        {std::string("テキスト"), "テキスト"},
        {std::int64_t{-42}, "-42"},
        {std::int64_t{0}, "0"},
        {0.5, "0.5"},
        {2.0, "2.0"},
        {0.1, "0.1"},
        {1e20, "1e+20"},
        {1.5e-7, "1.5e-07"},
    };
    for (const auto& [value, expected] : cases) {
        // Doubles come out in shortest form, with ".0" for integral values and exponent form for
        // very large or small magnitudes, such as 1e20 giving "1e+20".
        EXPECT_EQ(translate("[{x}]", "en", {{"x", value}}), "[" + expected + "]") << expected;
    }
    // Doubled braces are literal braces, so "{{x}}" prints "{x}" while "{x}" is filled in.
    EXPECT_EQ(translate("{{x}} {x}", "en", {{"x", std::int64_t{1}}}), "{x} 1");
}

TEST(Translate, FallsBackInsteadOfFailing) {
    EXPECT_EQ(translate("no.such.key", "en"), "no.such.key");
    // When any value is missing, the whole template is returned unfilled; no placeholder is
    // substituted.
    EXPECT_EQ(translate("status.saved", "en", {{"start_date", std::string("2024-01-04")}}),
              "Saved: {path}\nData range: {start_date} to {end_date} / {row_count} rows");
    // A string given where the percentage spec needs a number also leaves the template untouched.
    EXPECT_EQ(translate("ohlc.detected", "en",
                        {{"fetched_count", std::int64_t{10}},
                         {"invalid_count", std::int64_t{1}},
                         {"invalid_rate", std::string("10%")},
                         {"recommended", std::string("x")}}),
              TRANSLATIONS.at("en").at("ohlc.detected"));

    const TemplateValues values = {{"a", std::string("A")}};
    // Unbalanced braces, an empty name, nested braces, and any format spec other than the
    // percentage one all return the input unchanged.
    for (const char* malformed : {"open {a", "close } a", "{a}}x}", "{{a}", "{}", "{a:>5}", "{a{b}}", "{"}) {
        EXPECT_EQ(translate(malformed, "ja", values), malformed) << malformed;
    }
}

TEST(NormalizeLocale, KeepsOnlyJaAndEn) {
    EXPECT_EQ(normalize_locale("ja"), "ja");
    EXPECT_EQ(normalize_locale("en"), "en");
    // Matching is exact and case-sensitive. Anything other than "ja" or "en", including an absent,
    // empty or region-tagged code, becomes "ja".
    for (const std::optional<std::string>& code :
         {std::optional<std::string>{}, std::optional<std::string>{"EN"}, std::optional<std::string>{"fr"},
          std::optional<std::string>{""}, std::optional<std::string>{"en-US"}}) {
        EXPECT_EQ(normalize_locale(code), "ja") << code.value_or("(absent)");
    }
}

TEST(StartupLocale, PrefersTheExplicitCodeThenTheSavedOne) {
    // An explicit code wins over the saved one. An explicit but unsupported code gives "ja" rather
    // than falling through to the saved "en".
    EXPECT_EQ(startup_locale("en", Settings{{"locale", "ja"}}), "en");
    EXPECT_EQ(startup_locale("de", Settings{{"locale", "en"}}), "ja");
    EXPECT_EQ(startup_locale(std::nullopt, Settings{{"locale", "en"}}), "en");
    EXPECT_EQ(saved_locale(Settings{{"locale", "ja"}}), "ja");

    // Settings is JSON-like. A non-object, a missing key, a non-string value or an unsupported
    // string each give nullopt.
    for (const Settings& settings :
         {Settings::object(), Settings{{"locale", "fr"}}, Settings{{"locale", "EN"}}, Settings{{"locale", 1}},
          Settings{{"locale", nullptr}}, Settings::array()}) {
        EXPECT_EQ(startup_locale(std::nullopt, settings), std::nullopt) << settings.dump();
    }
}

}  // namespace
}  // namespace morvik
