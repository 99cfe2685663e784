/*
 * Turns symbols typed by the user into the market-data notation and builds file names from them.
 * Text is converted to QString so that trimming and upper-casing are Unicode-aware, then converted
 * back to UTF-8. normalize_symbol dispatches on the market key, hands forex to
 * normalize_forex_symbol, and throws InputError on empty input, a bad code or an unknown market.
 * default_file_stem reuses the same trimming and passes both parts through sanitize_filename.
 */
#include "morvik/symbols.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <string>

#include "morvik/errors.h"

namespace morvik {

namespace {

QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string to_utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// QChar::isSpace does not report U+001C to U+001F, so they are added here as white space too.
bool is_white_space(char32_t c) { return QChar::isSpace(c) || (c >= 0x1C && c <= 0x1F); }

QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_white_space(text.at(begin).unicode())) {
        ++begin;
    }
    while (end > begin && is_white_space(text.at(end - 1).unicode())) {
        --end;
    }
    return text.mid(begin, end - begin);
}

QString trimmed_upper(std::string_view text) { return trimmed(from_utf8(text)).toUpper(); }

// Any decimal digit counts, so full-width digits typed through a Japanese input method pass and are
// handed on as typed. Counted in code points, not UTF-16 units.
bool is_four_decimal_digits(const QString& value) {
    const auto code_points = value.toUcs4();
    if (code_points.size() != 4) {
        return false;
    }
    for (const auto c : code_points) {
        if (!QChar::isDigit(static_cast<char32_t>(c))) {
            return false;
        }
    }
    return true;
}

bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Covers C0 and DEL only, which are single bytes; the two-byte C1 range is handled separately in
// sanitize_filename.
bool is_control(char32_t c) { return c <= 0x1F || c == 0x7F; }

}  // namespace

std::string trim_white_space(std::string_view text) { return to_utf8(trimmed(from_utf8(text))); }

std::string normalize_symbol(std::string_view market, std::string_view symbol) {
    // Example: jp_stock " 7203.t " becomes "7203.T", has the suffix chopped to "7203", and is
    // returned as "7203.T".
    QString value = trimmed_upper(symbol);
    if (value.isEmpty()) {
        throw InputError("銘柄コード / ティッカーを入力してください。");
    }
    if (market == "jp_stock") {
        if (value.endsWith(QStringLiteral(".T"))) {
            value.chop(2);
        }
        if (!is_four_decimal_digits(value)) {
            throw InputError("日本株は4桁の銘柄コードで入力してください。例: 3382");
        }
        return to_utf8(value) + ".T";
    }
    if (market == "crypto") {
        // A hyphen means the quote currency is already given: "eth-jpy" stays "ETH-JPY", while
        // "btc" becomes "BTC-USD".
        return value.contains(QLatin1Char('-')) ? to_utf8(value) : to_utf8(value) + "-USD";
    }
    if (market == "us_stock" || market == "future_index") {
        return to_utf8(value);
    }
    if (market == "forex") {
        return normalize_forex_symbol(to_utf8(value));
    }
    throw InputError("市場タイプが不正です。");
}

std::string normalize_forex_symbol(std::string_view value) {
    std::string pair;
    pair.reserve(value.size());
    for (const char c : value) {
        if (c != '/' && c != '-' && c != ' ') {
            pair.push_back(c);
        }
    }
    // An already suffixed symbol such as "JPY=X" is returned without the six-letter check.
    if (pair.ends_with("=X")) {
        return pair;
    }
    // Only '/', '-' and ASCII space were removed, so any other character left over fails the
    // length or letter check.
    bool six_letters = pair.size() == 6;
    for (const char c : pair) {
        six_letters = six_letters && is_ascii_upper(c);
    }
    if (!six_letters) {
        throw InputError("為替は USDJPY、EURJPY、EURUSD のように入力してください。");
    }
    const std::string base = pair.substr(0, 3);
    const std::string quote = pair.substr(3);
    // Example: "USD/JPY" becomes "USDJPY" and then "JPY=X", while "EUR-JPY" gives "EURJPY=X".
    if (base == "USD") {
        return quote + "=X";
    }
    return base + quote + "=X";
}

std::string sanitize_filename(std::string_view text) {
    // Works on bytes: every character replaced is ASCII, and UTF-8 never uses ASCII bytes inside a
    // multi-byte character.
    std::string result(text);
    for (char& c : result) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
            case '/':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|':
                c = '_';
                break;
            default:
                if (is_control(byte)) {
                    c = '_';
                }
                break;
        }
    }
    // The C1 control characters U+0080 to U+009F are the two bytes C2 80 to C2 9F.
    std::string::size_type at = 0;
    // Runs after the first pass, which changed only ASCII bytes, so each C2 lead byte is still
    // intact. Example: "a\xC2\x85b" becomes "a_b", and the increment then steps past the inserted
    // "_".
    while ((at = result.find('\xC2', at)) != std::string::npos) {
        if (at + 1 < result.size() && static_cast<unsigned char>(result[at + 1]) >= 0x80 &&
            static_cast<unsigned char>(result[at + 1]) <= 0x9F) {
            result.replace(at, 2, "_");
        }
        ++at;
    }
    return result;
}

std::string default_file_stem(std::string_view symbol, std::string_view display_name) {
    const std::string safe_name = sanitize_filename(trim_white_space(display_name));
    QString base = trimmed_upper(symbol);
    // remove drops every ".T" in the upper-cased text, not only a trailing one, so "A.TB" becomes
    // "AB".
    base.remove(QStringLiteral(".T"));
    // The typed symbol is sanitized as well: a pair typed as USD/JPY would otherwise name a
    // sub-folder, and "../x" would leave the chosen folder.
    const std::string safe_base = sanitize_filename(to_utf8(base));
    // When the display name is empty after trimming, the stem is the symbol alone with no trailing
    // "_"; " 7203.t " with the name "X" gives "7203_X".
    return safe_name.empty() ? safe_base : safe_base + "_" + safe_name;
}

}  // namespace morvik
