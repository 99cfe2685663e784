// vantri-data-cli: saves the daily bars of one instrument as a CSV file, like the desktop program's
// download button, for scripts and other callers without a window.

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "morvik/downloader.h"
#include "morvik/models.h"
#include "morvik/net/chart_client.h"
#include "morvik/symbols.h"
#include "morvik/version.h"

#ifdef _WIN32
// shellapi.h needs the types of windows.h, so the order stays as written.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#endif

namespace {

// Exit statuses: 0 when saved, 1 for any exception, 2 for a command line that CLI11 rejects.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Paths travel as UTF-8 text; built from char8_t so that Windows does not read them in its ANSI code page.
std::filesystem::path path_from_utf8(const std::string& text) {
    // Copies the bytes unchanged into a u8string, so the path is read as UTF-8 and not in a local
    // code page.
    return {std::u8string(text.begin(), text.end())};
}

std::string utf8_of(const std::filesystem::path& path) {
    // The reverse of path_from_utf8: the path's UTF-8 bytes copied into a plain std::string for
    // printing.
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// Joins morvik::MARKETS with ", " for both the --market help and the footer.
std::string market_list() {
    std::string list;
    for (const std::string_view market : morvik::MARKETS) {
        list += (list.empty() ? "" : ", ") + std::string(market);
    }
    return list;
}

// The command line as UTF-8 words: on Windows argv is in the ANSI code page, so take the wide one.
std::vector<std::string> utf8_arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> words;
    int count = 0;
    // CommandLineToArgvW splits the whole wide command line, program name included, just as argv
    // would be.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int index = 0; wide != nullptr && index < count; ++index) {
        // With length -1 this first call returns the size including the terminating null: 5 for
        // "7203", so the word gets 4 characters and the second call writes them plus the null. A
        // failed conversion (0) leaves an empty word.
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[index], -1, nullptr, 0, nullptr, nullptr);
        std::string word(static_cast<std::size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
        if (bytes > 1) {
            WideCharToMultiByte(CP_UTF8, 0, wide[index], -1, word.data(), bytes, nullptr, nullptr);
        }
        words.push_back(std::move(word));
    }
    // Frees the array CommandLineToArgvW allocated; the words have already been copied out.
    LocalFree(wide);
    return words;
#else
    // Elsewhere argv is taken as UTF-8 as it stands.
    return {argv, argv + argc};
#endif
}

void print_result(const morvik::DownloadResult& result) {
    // The saved path goes first, so a script can take it from the first line of output.
    std::cout << utf8_of(result.output_path) << '\n';
    std::cout << result.actual_start_date << " .. " << result.actual_end_date << ", " << result.row_count
              << " rows\n";
    if (result.invalid_ohlc_count > 0) {
        std::cout << "invalid OHLC rows: " << result.invalid_ohlc_count << ", handled with "
                  << result.invalid_ohlc_option.value_or("") << '\n';
    }
    if (!result.note.empty()) {
        std::cout << "note: " << result.note << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Lets the console show the UTF-8 text written to standard output and standard error.
    SetConsoleOutputCP(CP_UTF8);
#endif
    try {
        CLI::App app{
            "Saves the daily price history of one instrument as a CSV file for the Vantri "
            "chart-replay app (Vantri Data Tool " +
                std::string(morvik::APP_VERSION) + ").",
            "vantri-data-cli"};
        app.footer(
            "Market keys: " + market_list() +
            "\n  jp_stock      Japanese stocks, four-digit code (7203 or 7203.T)"
            "\n  us_stock      US stocks and ETFs (AAPL)"
            "\n  crypto        cryptocurrencies (BTC is BTC-USD; ETH-JPY as written)"
            "\n  future_index  futures and indices (GC=F, ^GSPC)"
            "\n  forex         currency pairs (USDJPY, EUR/USD); daily bars rebuilt from hourly bars on the "
            "New York close, latest two years only"
            "\n\nOn success the saved file's path is the first line of standard output. Exit codes: 0 saved, "
            "1 failed (the reason on standard error), 2 wrong usage."
            "\nMORVIK_MARKET_DATA_URL, when set, replaces the market-data service's base URL.");

        std::string market;
        std::string symbol;
        std::string start;
        std::optional<std::string> end;
        std::string name;
        std::optional<std::string> output_dir;
        std::optional<std::string> invalid_ohlc;
        app.add_option("--market", market, "market key: " + market_list())->required();
        app.add_option("--symbol", symbol, "symbol or ticker as you would type it in the window")->required();
        app.add_option("--start", start, "first day, YYYY-MM-DD")->required();
        app.add_option("--end", end, "last day, YYYY-MM-DD, included (default: up to the latest bar)");
        app.add_option("--name", name, "display name added to the file name");
        app.add_option("--output-dir", output_dir, "folder for the CSV file (default: ./data)");
        // CLI11 rejects any other value as a usage error, which ends with status 2.
        app.add_option("--invalid-ohlc", invalid_ohlc,
                       "what to save when some bars are not valid OHLC: drop_invalid (leave those rows "
                       "out) or latest_contiguous (only the latest run of valid rows); without it such a "
                       "download fails")
            ->check(CLI::IsMember({"drop_invalid", "latest_contiguous"}));

        std::vector<std::string> words = utf8_arguments(argc, argv);
        // CLI11's vector overload of parse expects the words in reverse order, so the program name
        // ends up last: prog --market us_stock becomes us_stock, --market, prog, and pop_back
        // drops prog.
        std::vector<std::string> reversed(words.rbegin(), words.rend());
        if (!reversed.empty()) {
            reversed.pop_back();  // the program's own name
        }
        // CallForHelp derives from ParseError, so it has to be caught first or --help would exit
        // with status 2.
        try {
            app.parse(reversed);
        } catch (const CLI::CallForHelp&) {
            std::cout << app.help();
            return EXIT_OK;
        } catch (const CLI::ParseError& error) {
            std::cerr << error.what() << "\n\n" << app.help();
            return EXIT_USAGE;
        }

        std::optional<std::string> end_date;
        // A blank --end counts as no end date; otherwise the trimmed text is passed on.
        if (end && !morvik::trim_white_space(*end).empty()) {
            end_date = morvik::trim_white_space(*end);
        }
        // An empty --output-dir falls back to the data folder under the current directory.
        const std::filesystem::path folder = output_dir && !output_dir->empty()
                                                 ? path_from_utf8(*output_dir)
                                                 : std::filesystem::current_path() / "data";
        // Designated initializers must follow the member order of DownloadRequest; the start date
        // goes on as typed.
        const morvik::DownloadRequest request{
            .market = market,
            .symbol = symbol,
            .display_name = name,
            .start_date = start,
            .output_dir = folder,
            .end_date = end_date,
        };
        // The client stays owned here until download_csv, which gets only a raw pointer, has
        // returned.
        const auto client = morvik::net::make_chart_client();
        print_result(morvik::download_csv(request, client.get(), invalid_ohlc));
        return EXIT_OK;
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return EXIT_FAILED;
    } catch (...) {
        std::cerr << "予期しないエラーが発生しました。\n";
        return EXIT_FAILED;
    }
}
