/*
 * Turns UI text keys into Japanese or English text and fills their named "{name}" or "{name:.N%}"
 * placeholders from a list of values. translate picks a catalog from TRANSLATIONS, falls back to
 * the default locale and then to the key itself, and hands the chosen text to fill_template.
 * fill_template scans the braces, looks each name up with find_value, and formats the value
 * through format_value: plain_text and shortest_double_text handle plain values, and percent_text
 * handles percentages. Any failed placeholder makes translate return the unfilled text instead.
 * normalize_locale, saved_locale and startup_locale decide which locale code is in use, from an
 * explicit code or the saved settings.
 */
#include "morvik/i18n.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace morvik {

// Both catalogs hold the same keys; a catalog test keeps them in step.
const std::map<std::string, Catalog, std::less<>> TRANSLATIONS = {
    {"ja",
     {
         {"app.title", "Vantri Data Tool v{version}"},
         {"market_type", "市場タイプ"},
         {"market.jp_stock", "日本株"},
         {"market.us_stock", "米国株"},
         {"market.crypto", "仮想通貨"},
         {"market.future_index", "先物・指数"},
         {"market.forex", "為替"},
         {"preset_label", "よく使う銘柄"},
         {"preset.manual", "手入力"},
         {"symbol_label", "銘柄コード / ティッカー"},
         {"name_label", "銘柄名（任意）"},
         {"start_date_label", "開始日"},
         {"end_date_label", "終了日"},
         {"end_date_latest", "空欄は最新まで"},
         {"output_dir_label", "保存先"},
         {"browse", "選択"},
         {"download_csv", "CSVをダウンロード"},
         {"status_label", "ステータス"},
         {"footer.version", "Version {version}"},
         {"terms", "利用条件"},
         {"third_party_licenses", "第三者ライセンス"},
         {"language", "言語"},
         {"status.ready", "銘柄を入力してCSVをダウンロードできます。"},
         {"status.downloading", "ダウンロード中..."},
         {"status.saved", "保存完了: {path}\n取得期間: {start_date} ～ {end_date} / {row_count} 件"},
         {"status.saved_ohlc",
          "保存完了: {path}\n取得期間: {start_date} ～ {end_date} / {row_count} 件\nOHLC不整合: 取得 "
          "{source_row_count} 件中 {invalid_count} 件 / 処理: {option}"},
         {"status.cancelled", "保存をキャンセルしました。"},
         {"status.error", "エラーが発生しました。"},
         {"download_error.title", "ダウンロード失敗"},
         {"validation.symbol_required", "銘柄コード／ティッカーを入力してください。"},
         {"terms.dialog_title", "利用条件"},
         {"terms.heading", "Vantri Data Tool 利用条件"},
         {"terms.initial_heading", "Vantri Data Toolへようこそ"},
         {"terms.load_error", "利用条件本文を読み込めませんでした。"},
         {"terms.agree_checkbox", "利用条件の内容を確認し、同意します"},
         {"terms.decline_button", "同意せず終了"},
         {"terms.accept_button", "同意して開始"},
         {"dialog.close", "閉じる"},
         {"third_party_licenses.load_error", "第三者ライセンス情報を読み込めませんでした。"},
         {"language.dialog_title", "言語の選択 / Select language"},
         {"language.description", "使用する言語を選択してください。\nSelect the language to use."},
         {"language.continue", "この言語で開始 / Continue"},
         {"language.saved.title", "言語"},
         {"language.saved.message", "言語設定を保存しました。\n次回起動時から反映されます。"},
         {"ohlc.dialog_title", "OHLC不整合の処理"},
         {"ohlc.detected",
          "OHLCとして成立しない行が検出されました。取得 {fetched_count} 件中 {invalid_count} "
          "件（{invalid_rate:.2%}）です。推奨／初期選択: {recommended}。最終決定は利用者が行います。"},
         {"ohlc.drop_invalid", "① 不正なOHLCの行だけ除外して保存（{row_count} 件）"},
         {"ohlc.option.drop_invalid", "① 不正行のみ除外"},
         {"ohlc.drop_invalid_note",
          "途中の日付が欠けるため、1本送りや「次の取引日始値」を使う練習結果へ影響する場合があります。"},
         {"ohlc.latest",
          "② 不正なOHLCを含まない最新の連続範囲を保存（{start_date} ～ {end_date} / {row_count} 件）"},
         {"ohlc.option.latest_contiguous", "② 最新の連続範囲"},
         {"ohlc.latest_note", "古い正常データも除外される可能性があります。"},
         {"ohlc.latest_unavailable", "② は正常な最新連続範囲を作れないため選択できません。"},
         {"ohlc.save", "この方法で保存"},
         {"ohlc.cancel", "キャンセル"},
     }},
    {"en",
     {
         {"app.title", "Vantri Data Tool v{version}"},
         {"market_type", "Market type"},
         {"market.jp_stock", "Japanese stocks"},
         {"market.us_stock", "US stocks"},
         {"market.crypto", "Cryptocurrencies"},
         {"market.future_index", "Futures & indices"},
         {"market.forex", "Forex"},
         {"preset_label", "Common symbols"},
         {"preset.manual", "Manual entry"},
         {"symbol_label", "Symbol / Ticker"},
         {"name_label", "Name (optional)"},
         {"start_date_label", "Start date"},
         {"end_date_label", "End date"},
         {"end_date_latest", "Leave blank for latest"},
         {"output_dir_label", "Output folder"},
         {"browse", "Browse"},
         {"download_csv", "Download CSV"},
         {"status_label", "Status"},
         {"footer.version", "Version {version}"},
         {"terms", "Terms"},
         {"third_party_licenses", "Third-party licenses"},
         {"language", "Language"},
         {"status.ready", "Enter a symbol to download CSV data."},
         {"status.downloading", "Downloading..."},
         {"status.saved", "Saved: {path}\nData range: {start_date} to {end_date} / {row_count} rows"},
         {"status.saved_ohlc",
          "Saved: {path}\nData range: {start_date} to {end_date} / {row_count} rows\nInvalid OHLC: "
          "{invalid_count} of {source_row_count} fetched / Handling: {option}"},
         {"status.cancelled", "Saving was cancelled."},
         {"status.error", "An error occurred."},
         {"download_error.title", "Download failed"},
         {"validation.symbol_required", "Please enter a symbol / ticker."},
         {"terms.dialog_title", "Terms of Use"},
         {"terms.heading", "Vantri Data Tool Terms of Use"},
         {"terms.initial_heading", "Welcome to Vantri Data Tool"},
         {"terms.load_error", "The Terms of Use could not be loaded."},
         {"terms.agree_checkbox", "I have reviewed and agree to the Terms of Use."},
         {"terms.decline_button", "Exit without agreeing"},
         {"terms.accept_button", "Agree and start"},
         {"dialog.close", "Close"},
         {"third_party_licenses.load_error", "The third-party license notices could not be loaded."},
         {"language.dialog_title", "言語の選択 / Select language"},
         {"language.description", "使用する言語を選択してください。\nSelect the language to use."},
         {"language.continue", "この言語で開始 / Continue"},
         {"language.saved.title", "Language"},
         {"language.saved.message",
          "The language setting has been saved.\nIt will be applied the next time the app starts."},
         {"ohlc.dialog_title", "Invalid OHLC handling"},
         {"ohlc.detected",
          "Rows that cannot form valid OHLC bars were found: {invalid_count} of {fetched_count} "
          "({invalid_rate:.2%}). Recommended / selected by default: {recommended}. You make the final "
          "choice."},
         {"ohlc.drop_invalid", "① Save after removing only invalid OHLC rows ({row_count} rows)"},
         {"ohlc.option.drop_invalid", "① Remove invalid rows only"},
         {"ohlc.drop_invalid_note",
          "Missing dates can affect one-bar stepping or practice results that use the next trading day's "
          "open."},
         {"ohlc.latest",
          "② Save the latest continuous range with no invalid OHLC ({start_date} to {end_date} / {row_count} "
          "rows)"},
         {"ohlc.option.latest_contiguous", "② Latest continuous range"},
         {"ohlc.latest_note", "This can exclude older valid data."},
         {"ohlc.latest_unavailable",
          "② cannot be selected because no latest valid continuous range can be made."},
         {"ohlc.save", "Save with this option"},
         {"ohlc.cancel", "Cancel"},
     }},
};

namespace {

// A percentage spec must begin with this. With the trailing '%' and at least one digit between
// them, the shortest accepted spec is three characters long, which format_value checks.
constexpr std::string_view PERCENT_PREFIX = ".";

// Used for every double placeholder that has no spec. Traced through the thresholds: 0.0001 has
// exponent -4 and prints as "0.0001"; 1e16 has exponent 16 and stays "1e+16"; 1e15 prints in fixed
// notation as "1000000000000000" and then gains ".0".
std::string shortest_double_text(double value) {
    // Python-like: the shortest text that reads back as the same number, in plain notation for
    // exponents from -4 to 15 (always with a decimal point), in scientific notation otherwise.
    if (std::isnan(value)) {
        // NaN and the infinities are handled first because the exponent parsing below expects an
        // 'e' in the text, and their text has none.
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    char buffer[64];
    const auto scientific =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    // The shortest scientific form is used only to learn the decimal exponent, unless the exponent
    // falls outside the plain range, in which case it is returned as it is.
    const std::string_view text(buffer, static_cast<std::size_t>(scientific.ptr - buffer));
    const auto e_position = text.find('e');
    int exponent = 0;
    // std::from_chars does not accept a leading '+', so it is skipped here; a '-' is read as part
    // of the exponent.
    std::from_chars(text.data() + e_position + 1 + (text[e_position + 1] == '+' ? 1 : 0),
                    text.data() + text.size(), exponent);
    if (exponent < -4 || exponent >= 16) {
        return std::string(text);
    }
    // Shortest round-trip digits in plain notation. A whole number such as 42.0 comes out as "42",
    // so ".0" is appended to mark it as a double.
    const auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string result(buffer, fixed.ptr);
    if (result.find('.') == std::string::npos) {
        result += ".0";
    }
    return result;
}

// The value's ordinary text form, or absent when it cannot take that form.
std::string plain_text(const TemplateValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    // Strings and integers are returned above. Any other alternative is read as a double with
    // std::get, which throws std::bad_variant_access if it holds something else.
    return shortest_double_text(std::get<double>(value));
}

// A number as a percentage with `precision` decimals ("{x:.2%}"): multiplied by 100 in double
// precision and then rounded correctly, so 0.005 reads 0.50% and 0.0123 reads 1.23%. Text does not
// fit this format.
std::optional<std::string> percent_text(const TemplateValue& value, int precision) {
    double number = 0.0;
    // Integers are converted to double before scaling, so an integer 1 with ".2%" reads "100.00%".
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        number = static_cast<double>(*whole);
    } else if (const auto* fraction = std::get_if<double>(&value)) {
        number = *fraction;
    } else {
        return std::nullopt;
    }
    const double percent = number * 100.0;
    // NaN and infinity are tested after the multiplication by 100, so a finite value that
    // overflows when scaled reads "inf%".
    if (std::isnan(percent)) {
        return "nan%";
    }
    if (std::isinf(percent)) {
        return percent < 0 ? "-inf%" : "inf%";
    }
    // Precision is at most 100. For very large magnitudes, the integer digits plus 100 decimals
    // can still exceed 400 characters; to_chars then reports an error and the placeholder counts
    // as unfillable.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, percent, std::chars_format::fixed, precision);
    if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return std::string(buffer, result.ptr) + "%";
}

// The text for one placeholder's format spec: empty, or ".N%".
std::optional<std::string> format_value(const TemplateValue& value, std::string_view spec) {
    if (spec.empty()) {
        return plain_text(value);
    }
    // Only the percentage form is understood. Any other spec, such as ".2f" or ">5", makes the
    // placeholder unfillable.
    if (spec.size() < 3 || !spec.starts_with(PERCENT_PREFIX) || !spec.ends_with('%')) {
        return std::nullopt;
    }
    const auto digits = spec.substr(1, spec.size() - 2);
    int precision = 0;
    // Integer from_chars takes no '+' or spaces, and the whole digit run must be consumed, so
    // ".2x%" and ". 2%" are refused, as is a precision above 100.
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), precision);
    if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size() || precision > 100) {
        return std::nullopt;
    }
    return percent_text(value, precision);
}

// A linear scan over all values. It returns nullptr when no value has the name, which
// fill_template treats as a failure of the whole template.
const TemplateValue* find_value(const TemplateValues& values, std::string_view name) {
    // The last value of a name wins, as with keyword arguments given twice in a map.
    const TemplateValue* found = nullptr;
    for (const auto& [value_name, value] : values) {
        if (value_name == name) {
            found = &value;
        }
    }
    return found;
}

// The filled template, or absent when a placeholder cannot be filled or the braces do not pair up.
// "{{" and "}}" stand for literal braces.
std::optional<std::string> fill_template(std::string_view template_text, const TemplateValues& values) {
    std::string result;
    result.reserve(template_text.size());
    std::size_t i = 0;
    while (i < template_text.size()) {
        const char c = template_text[i];
        // A '}' outside a field must be doubled. A lone one makes the whole template fail.
        if (c == '}') {
            if (i + 1 < template_text.size() && template_text[i + 1] == '}') {
                result.push_back('}');
                i += 2;
                continue;
            }
            return std::nullopt;
        }
        if (c != '{') {
            result.push_back(c);
            ++i;
            continue;
        }
        // The doubled '{' is checked before looking for a field, so "{{x}}" yields "{x}" and x is
        // never looked up.
        if (i + 1 < template_text.size() && template_text[i + 1] == '{') {
            result.push_back('{');
            i += 2;
            continue;
        }
        // The field ends at the first '}' after the opening brace, so a "}}" inside a field is not
        // treated as an escape.
        const auto close = template_text.find('}', i + 1);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const auto field = template_text.substr(i + 1, close - i - 1);
        // A nested opening brace, as in "{a{b}", cannot start a field and fails the template.
        if (field.find('{') != std::string_view::npos) {
            return std::nullopt;
        }
        // The name is the text before the first colon and the spec is the text after it. For
        // example, "{invalid_rate:.2%}" gives the name invalid_rate and the spec ".2%"; without a
        // colon the spec is empty and the value is printed plainly.
        const auto colon = field.find(':');
        const auto name = field.substr(0, colon);
        const auto spec = colon == std::string_view::npos ? std::string_view() : field.substr(colon + 1);
        // An empty name, as in "{}" or "{:.2%}", never matches a value, so positional placeholders
        // always fail.
        const TemplateValue* value = name.empty() ? nullptr : find_value(values, name);
        if (value == nullptr) {
            return std::nullopt;
        }
        const auto text = format_value(*value, spec);
        if (!text) {
            return std::nullopt;
        }
        result += *text;
        i = close + 1;
    }
    return result;
}

}  // namespace

// Returns the code unchanged only when it exactly matches a supported code. The comparison is
// case-sensitive, so "JA" or an absent code falls back to DEFAULT_LOCALE.
std::string normalize_locale(const std::optional<std::string>& code) {
    if (code) {
        for (const auto supported : SUPPORTED_LOCALES) {
            if (*code == supported) {
                return *code;
            }
        }
    }
    return std::string(DEFAULT_LOCALE);
}

// Unlike normalize_locale there is no fallback here. Settings that are not an object, lack the
// key, hold a non-string value or name an unsupported code give no locale, so the caller can tell
// that no usable choice was saved.
std::optional<std::string> saved_locale(const Settings& settings) {
    if (!settings.is_object()) {
        return std::nullopt;
    }
    const auto found = settings.find(LOCALE_SETTING_KEY);
    if (found == settings.end() || !found->is_string()) {
        return std::nullopt;
    }
    const auto& code = found->get_ref<const std::string&>();
    for (const auto supported : SUPPORTED_LOCALES) {
        if (code == supported) {
            return code;
        }
    }
    return std::nullopt;
}

// An explicit code wins even when it is unsupported, and then yields the default locale rather
// than the saved one. Only without an explicit code are the settings consulted, and the result may
// then be absent.
std::optional<std::string> startup_locale(const std::optional<std::string>& explicit_code,
                                          const Settings& settings) {
    if (explicit_code) {
        return normalize_locale(explicit_code);
    }
    return saved_locale(settings);
}

std::string translate(std::string_view key, std::string_view locale, const TemplateValues& values) {
    std::string_view template_text = key;
    // The std::less<> comparator of TRANSLATIONS lets find take a string_view without building a
    // string. The returned pointer refers into the global map, so template_text stays valid after
    // the lambda returns.
    const auto lookup = [key](std::string_view catalog_locale) -> const std::string* {
        const auto catalog = TRANSLATIONS.find(catalog_locale);
        if (catalog == TRANSLATIONS.end()) {
            return nullptr;
        }
        const auto entry = catalog->second.find(key);
        return entry == catalog->second.end() ? nullptr : &entry->second;
    };
    const auto* found = lookup(normalize_locale(std::string(locale)));
    // A key missing from the chosen catalog is looked up again in the default one. When neither
    // has it, the key text itself serves as the template, so an unknown key comes back as written.
    if (found == nullptr) {
        found = lookup(DEFAULT_LOCALE);
    }
    if (found != nullptr) {
        template_text = *found;
    }
    auto filled = fill_template(template_text, values);
    // A failed fill returns the template with its placeholders untouched. For example,
    // "status.saved" with no values gives the raw text still containing "{path}".
    return filled ? std::move(*filled) : std::string(template_text);
}

}  // namespace morvik
