/*
 * Provides the first-start welcome text, the bundled terms of use, their version details and the
 * consent check. Locale codes go through normalize_locale: only "en" selects English, and every
 * other code gets the Japanese text and the Japanese terms file. load_initial_terms_text joins the
 * built-in welcome with the bundled terms file. has_current_terms_consent compares the stored
 * setting with TERMS_CONSENT_VERSION, so changing that constant asks every user to consent again.
 */
#include "morvik/terms.h"

#include "morvik/i18n.h"

namespace morvik {

namespace {

// Paragraphs are separated by one blank line and the last has no line break; INTRODUCTION_EN keeps
// the same layout paragraph for paragraph.
constexpr std::string_view INTRODUCTION_JA =
    "Vantri Data Toolは、指定した銘柄と期間の株価データをCSV形式で保存するためのツールです。\n"
    "\n"
    "本ツールは、Webアプリケーション「Vantri」を利用していなくてもお使いいただけます。"
    "Vantriのアカウント登録やログインは必要ありません。\n"
    "\n"
    "本ツールは、個人の方がご自身のために行う、非商用・非業務の目的でのご利用を想定しています。"
    "取得するデータの正確性や、今後も継続してデータを取得できることは保証されません。"
    "また、本ツールは投資助言、売買の推奨、相場の予測を行うものではなく、利益をお約束するものでもありません。"
    "\n"
    "\n"
    "作成したCSVファイルはお使いの端末に保存され、運営者のサーバーへ送信されることはありません。"
    "ただし、データを取得する際には、銘柄や期間に関する情報がデータ提供元へ送信される場合があります。\n"
    "\n"
    "ご利用を開始する前に、以下の利用条件を必ずお読みください。";

constexpr std::string_view INTRODUCTION_EN =
    "Vantri Data Tool saves stock price data for the symbol and date range you choose as a CSV file.\n"
    "\n"
    "You can use this tool without the Vantri web application. No Vantri account or login is required.\n"
    "\n"
    "This tool is intended only for your own personal, non-commercial, non-business use. Neither the "
    "accuracy of the data nor its continued availability is guaranteed. The tool does not provide investment "
    "advice, trading recommendations or forecasts, and it makes no promise of profit.\n"
    "\n"
    "Your CSV files are saved on your own device and are not sent to the operator's servers. When data is "
    "fetched, information about the symbol and the period you request may be sent to the data provider.\n"
    "\n"
    "Please read the Terms of Use below before you start.";

// Same rule as bundled_terms_path: only a code that normalizes to exactly "en" counts as English.
bool is_english(std::string_view locale) { return normalize_locale(std::string(locale)) == "en"; }

}  // namespace

std::filesystem::path bundled_terms_path(std::string_view locale, const std::filesystem::path& base) {
    const auto code = normalize_locale(std::string(locale));
    // Starts from the Japanese file and switches only when the normalized code matches an entry,
    // so any other code keeps the Japanese file.
    std::string_view relative = TERMS_ASSET_PATH_JA;
    for (const auto& [path_locale, path] : TERMS_ASSET_PATHS) {
        if (path_locale == code) {
            relative = path;
        }
    }
    return bundled_asset_path(relative, base);
}

std::string load_terms_text(std::string_view locale, const std::filesystem::path& base) {
    return read_utf8_text_file(bundled_terms_path(locale, base));
}

std::string initial_terms_introduction(std::string_view locale) {
    return std::string(is_english(locale) ? INTRODUCTION_EN : INTRODUCTION_JA);
}

std::string load_initial_terms_text(std::string_view locale, const std::filesystem::path& base) {
    // The terms file is read before anything is assembled, so a FileAccessError leaves no partial
    // text behind.
    const std::string terms = load_terms_text(locale, base);
    std::string text = initial_terms_introduction(locale);
    text += "\n\n";
    text += TERMS_INTRODUCTION_SEPARATOR;
    text += "\n\n";
    text += terms;
    return text;
}

std::string terms_display_details(std::string_view app_version, std::string_view locale) {
    std::string text;
    // app_version is inserted as given; the other three values are fixed constants shared by both
    // languages.
    if (is_english(locale)) {
        text += "App version: ";
        text += app_version;
        text += "\nTerms consent version: ";
        text += TERMS_DISPLAY_VERSION;
        text += "\nEffective date: ";
        text += TERMS_EFFECTIVE_DATE_DISPLAY;
        text += "\nLast updated: ";
        text += TERMS_LAST_UPDATED_DATE_DISPLAY;
    } else {
        text += "アプリversion：";
        text += app_version;
        text += "\n利用条件同意version：";
        text += TERMS_DISPLAY_VERSION;
        text += "\n施行日：";
        text += TERMS_EFFECTIVE_DATE_DISPLAY;
        text += "\n最終更新日：";
        text += TERMS_LAST_UPDATED_DATE_DISPLAY;
    }
    return text;
}

bool has_current_terms_consent(const Settings& settings) {
    // A map that is not an object, such as null, counts as no consent.
    if (!settings.is_object()) {
        return false;
    }
    const auto found = settings.find(TERMS_CONSENT_SETTING_KEY);
    // Only a text value equal to TERMS_CONSENT_VERSION counts; a number or any other version means
    // the terms must be accepted again.
    return found != settings.end() && found->is_string() &&
           found->get_ref<const std::string&>() == TERMS_CONSENT_VERSION;
}

bool needs_terms_consent(const Settings& settings) { return !has_current_terms_consent(settings); }

}  // namespace morvik
