/*
 * Drives MorvikApp from start to finish with services from make_services: the first-start order of
 * language and terms dialogs, the main window's defaults and presets, the download path from input
 * checks through the worker to the saved CSV and its status text, failure reports, what lands in
 * the settings file, the footer dialogs, and closing during a download. Each test writes settings
 * into a temporary folder, calls start() to build the window around a FakeMarketData (five valid
 * daily bars by default), and works the widgets by object name. Dialogs and results arrive through
 * the event loop, so checks poll with QTest::qWaitFor for up to WAIT_MS.
 */
#include "morvik/app/morvik_app.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "morvik/app/language_dialog.h"
#include "morvik/app/ohlc_export_dialog.h"
#include "morvik/app/terms_dialog.h"
#include "morvik/settings.h"
#include "morvik/terms.h"
#include "support/app_fakes.h"
#include "support/dialog_test_support.h"
#include "support/temp_dir.h"

namespace morvik {
namespace {

using morvik::testing::FakeMarketData;
using morvik::testing::make_bars;
using morvik::testing::ServiceRecorder;
using morvik::testing::TempDir;

// Upper bound in milliseconds for each poll; a poll ends as soon as its condition holds.
constexpr int WAIT_MS = 10000;

// Goes through UTF-16 so that non-ASCII parts of a path, such as the Japanese file name, keep
// their characters.
QString qs(const std::filesystem::path& path) { return QString::fromStdU16String(path.u16string()); }

// The one visible top-level window of type T, or nullptr.
template <typename T>
T* visible_window() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(widget); found != nullptr && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

template <typename T>
T* wait_for_window() {
    // Polls until a window of type T is visible or WAIT_MS runs out. On a timeout it returns
    // nullptr, which callers turn into ASSERT_NE failures; the poll's own result is dropped
    // because found already tells the outcome.
    T* found = nullptr;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            found = visible_window<T>();
            return found != nullptr;
        },
        WAIT_MS));
    return found;
}

// Finds a radio button by its visible label and returns the first match, or nullptr.
QRadioButton* radio_with_text(QWidget* parent, const QString& text) {
    for (auto* radio : parent->findChildren<QRadioButton*>()) {
        if (radio->text() == text) {
            return radio;
        }
    }
    return nullptr;
}

class MorvikAppTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Does nothing when the window has already closed itself, since the QPointer then yields
        // null and deleting null is a no-op.
        delete app.data();
        // Dialogs left open by a failed check must not leak into the next test.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->hide();
            widget->deleteLater();
        }
        // Carries out the deleteLater calls above now, before the next test builds its window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Settings must be written before start(), because the window reads them when it is built.
    void write_settings(const Settings& values) { save_settings(values, settings_file); }
    void write_english_with_consent() {
        // A locale together with the current consent version lets the window skip both the
        // language dialog and the terms dialog.
        write_settings({{"locale", "en"}, {"terms_consent_version", std::string(TERMS_CONSENT_VERSION)}});
    }
    [[nodiscard]] Settings stored() const { return load_settings(settings_file); }

    void start(std::shared_ptr<FakeMarketData> fake = nullptr,
               std::optional<std::string> locale = std::nullopt) {
        // With no client given, every download answers with five valid daily bars.
        client = fake ? std::move(fake) : std::make_shared<FakeMarketData>(make_bars(5));
        // The second argument goes to the window as its locale. One test passes "ja" with settings
        // that hold no locale.
        app = new MorvikApp(testing::make_services(client, recorder, settings_file, asset_base),
                            std::move(locale));
    }

    // Starts straight into the visible English main window.
    void start_english(std::shared_ptr<FakeMarketData> fake = nullptr) {
        write_english_with_consent();
        start(std::move(fake));
        // Callers wrap this helper in ASSERT_NO_FATAL_FAILURE, so a failed wait stops the test
        // itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->isVisible(); }, WAIT_MS));
        // Downloads are sent inside the temporary folder, where out_dir() can check what was
        // written.
        entry("output_dir_entry")->setText(qs(out_dir()));
    }

    template <typename T = QWidget>
    T* child(const char* name) const {
        // A missing name is reported in the failure output, and nullptr is returned.
        auto* found = app->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* entry(const char* name) const { return child<QLineEdit>(name); }
    QPushButton* download_button() const { return child<QPushButton>("download_button"); }
    QString status() const { return child<QLabel>("status_label")->text(); }

    void download() { QTest::mouseClick(download_button(), Qt::LeftButton); }
    bool wait_until_idle() {
        // The button stays disabled while a download or its follow-up dialog is running, so its
        // turning enabled again marks the end.
        return QTest::qWaitFor([&] { return download_button()->isEnabled(); }, WAIT_MS);
    }
    // The test never creates this folder, so whether it exists shows whether the window wrote
    // anything.
    [[nodiscard]] std::filesystem::path out_dir() const { return temp.path() / "out"; }

    TempDir temp;
    std::filesystem::path settings_file = temp.path() / "config" / "settings.json";
    // Points the window at the source tree for its icon; one test replaces it with a folder that
    // does not exist.
    std::filesystem::path asset_base = MORVIK_SOURCE_DIR;
    ServiceRecorder recorder;
    std::shared_ptr<FakeMarketData> client;
    QPointer<MorvikApp> app;
};

TEST_F(MorvikAppTest, FirstStartShowsOnlyTheLanguageDialogAndClosingItEndsWithoutWriting) {
    // No settings file exists, so this is a first start.
    start();
    auto* dialog = wait_for_window<LanguageDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(app->isVisible());
    EXPECT_EQ(visible_window<TermsDialog>(), nullptr);
    EXPECT_EQ(dialog->locale_var(), "ja");

    // Rejecting the language dialog ends the window, and no settings file is created.
    dialog->reject();
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.isNull(); }, WAIT_MS));
    EXPECT_FALSE(std::filesystem::exists(settings_file));
}

TEST_F(MorvikAppTest, FirstStartInEnglishOpensTheEnglishTermsAndDecliningKeepsTheLocale) {
    start();
    auto* language = wait_for_window<LanguageDialog>();
    ASSERT_NE(language, nullptr);
    // The click selects English; accept then hands that choice back.
    radio_with_text(language, "English")->click();
    language->accept();

    auto* terms = wait_for_window<TermsDialog>();
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(terms->windowTitle(), "Terms of Use");
    EXPECT_FALSE(app->isVisible());
    EXPECT_EQ(app->windowTitle(), "Vantri Data Tool v1.0.1");
    EXPECT_EQ(child<QPushButton>("download_button")->text(), "Download CSV");
    // The locale is stored as soon as it is chosen, before the terms are answered, and the hidden
    // window is already built with English texts.
    EXPECT_EQ(stored(), Settings({{"locale", "en"}}));

    terms->reject();
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.isNull(); }, WAIT_MS));
    // Declining the terms ends the window and leaves the locale stored without consent.
    EXPECT_EQ(stored(), Settings({{"locale", "en"}}));
}

TEST_F(MorvikAppTest, AcceptingTheTermsStoresConsentAndShowsTheWindowWithFocusOnTheSymbol) {
    start();
    auto* language = wait_for_window<LanguageDialog>();
    ASSERT_NE(language, nullptr);
    language->accept();  // 日本語, preselected
    auto* terms = wait_for_window<TermsDialog>();
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(terms->windowTitle(), "利用条件");
    auto* agree = terms->findChild<QCheckBox*>();
    ASSERT_NE(agree, nullptr);
    // The box must be ticked before accept counts as consent.
    agree->click();
    terms->accept();

    ASSERT_TRUE(QTest::qWaitFor([&] { return app->isVisible(); }, WAIT_MS));
    EXPECT_EQ(app->focusWidget(), entry("symbol_entry"));
    // The consent version is stored next to the locale, and the window shows with focus on the
    // symbol entry and no message.
    EXPECT_EQ(stored(),
              Settings({{"locale", "ja"}, {"terms_consent_version", std::string(TERMS_CONSENT_VERSION)}}));
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(MorvikAppTest, OlderConsentAsksForTheTermsAgainInTheSavedLanguage) {
    // A consent version other than TERMS_CONSENT_VERSION brings back the terms. The saved locale
    // picks their language, so the language dialog is not shown.
    write_settings({{"locale", "en"}, {"terms_consent_version", "2020-01-01"}});
    start();
    auto* terms = wait_for_window<TermsDialog>();
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(terms->windowTitle(), "Terms of Use");
    EXPECT_EQ(visible_window<LanguageDialog>(), nullptr);
    EXPECT_FALSE(app->isVisible());
}

TEST_F(MorvikAppTest, SavedEnglishAndConsentOpenTheEnglishWindowAtOnce) {
    write_english_with_consent();
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->isVisible(); }, WAIT_MS));
    EXPECT_EQ(app->windowTitle(), "Vantri Data Tool v1.0.1");
    EXPECT_EQ(app->size(), QSize(760, 470));
    EXPECT_EQ(app->minimumSize(), QSize(720, 430));
    EXPECT_FALSE(app->windowIcon().isNull());
    EXPECT_EQ(visible_window<LanguageDialog>(), nullptr);
    EXPECT_EQ(visible_window<TermsDialog>(), nullptr);

    // The defaults of a fresh window: Japanese stocks, a fixed start date, today's date as the
    // end, a data folder under the working directory, and the manual preset, which cannot be
    // edited.
    EXPECT_EQ(app->market_var(), "jp_stock");
    EXPECT_TRUE(child<QRadioButton>("market_jp_stock")->isChecked());
    // A literal ampersand, not a keyboard-shortcut mark that would hide it.
    EXPECT_EQ(child<QRadioButton>("market_future_index")->text(), "Futures && indices");
    EXPECT_EQ(entry("start_date_entry")->text(), "2000-01-01");
    EXPECT_EQ(entry("end_date_entry")->text(), QDate::currentDate().toString("yyyy-MM-dd"));
    EXPECT_EQ(entry("output_dir_entry")->text(), qs(std::filesystem::current_path() / "data"));
    EXPECT_EQ(status(), "Enter a symbol to download CSV data.");
    EXPECT_FALSE(child<QProgressBar>("busy_indicator")->isVisible());
    EXPECT_EQ(child<QComboBox>("preset_combo")->currentText(), "Manual entry");
    EXPECT_FALSE(child<QComboBox>("preset_combo")->isEditable());
    EXPECT_EQ(child<QPushButton>("language_button")->text(), "Language");
}

TEST_F(MorvikAppTest, JapaneseWindowUsesItsSizesAndTheSavedFolder) {
    write_settings(
        {{"output_dir", "/tmp/保存先"}, {"terms_consent_version", std::string(TERMS_CONSENT_VERSION)}});
    start(nullptr, "ja");
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->isVisible(); }, WAIT_MS));
    // The Japanese window is narrower than the English one, at 620 against 760 wide.
    EXPECT_EQ(app->size(), QSize(620, 470));
    EXPECT_EQ(app->minimumSize(), QSize(560, 430));
    // The saved folder is shown with native separators, hence make_preferred.
    EXPECT_EQ(entry("output_dir_entry")->text(), qs(std::filesystem::path("/tmp/保存先").make_preferred()));
    EXPECT_EQ(child<QPushButton>("download_button")->text(), "CSVをダウンロード");
}

TEST_F(MorvikAppTest, MissingIconIsIgnored) {
    // A folder that does not exist, so the window icon cannot be loaded; start still has to
    // succeed.
    asset_base = temp.path() / "no assets";
    ASSERT_NO_FATAL_FAILURE(start_english());
    EXPECT_EQ(app->windowTitle(), "Vantri Data Tool v1.0.1");
}

TEST_F(MorvikAppTest, PresetFillsSymbolAndJapaneseNameInEnglish) {
    ASSERT_NO_FATAL_FAILURE(start_english());
    auto* combo = child<QComboBox>("preset_combo");
    const int toyota = combo->findText("Toyota Motor (7203)");
    // Index 0 is manual entry, so a preset must sit above it.
    ASSERT_GT(toyota, 0);
    combo->setCurrentIndex(toyota);
    // setCurrentIndex does not emit activated, so the test emits it, as a user's choice would.
    emit combo->activated(toyota);
    EXPECT_EQ(entry("symbol_entry")->text(), "7203");
    // The preset fills the Japanese name even when the window is in English.
    EXPECT_EQ(entry("name_entry")->text(), "トヨタ自動車");

    // Going back to manual entry leaves the fields alone.
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    EXPECT_EQ(entry("symbol_entry")->text(), "7203");
}

TEST_F(MorvikAppTest, SwitchingToForexListsThePairsAndKeepsTheFields) {
    ASSERT_NO_FATAL_FAILURE(start_english());
    auto* combo = child<QComboBox>("preset_combo");
    combo->setCurrentIndex(1);
    entry("symbol_entry")->setText("abc");
    entry("name_entry")->setText("name");

    // Changing the market rebuilds the preset list and goes back to manual entry, while the typed
    // symbol and name stay.
    child<QRadioButton>("market_forex")->click();
    EXPECT_EQ(app->market_var(), "forex");
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i) {
        entries << combo->itemText(i);
    }
    EXPECT_EQ(entries, QStringList({"Manual entry", "USD/JPY (USDJPY)", "EUR/JPY (EURJPY)",
                                    "EUR/USD (EURUSD)", "GBP/JPY (GBPJPY)", "AUD/JPY (AUDJPY)"}));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(entry("symbol_entry")->text(), "abc");
    EXPECT_EQ(entry("name_entry")->text(), "name");
}

TEST_F(MorvikAppTest, BrowsePutsTheChosenFolderInTheFieldAndCancelKeepsIt) {
    ASSERT_NO_FATAL_FAILURE(start_english());
    entry("output_dir_entry")->setText("/start/here");
    recorder.next_folder = std::filesystem::path("/picked/folder");
    QTest::mouseClick(child<QPushButton>("browse_button"), Qt::LeftButton);
    ASSERT_EQ(recorder.chooser_starts.size(), 1U);
    // The chooser is started from the folder currently typed into the field.
    EXPECT_EQ(recorder.chooser_starts[0], std::filesystem::path("/start/here"));
    EXPECT_EQ(entry("output_dir_entry")->text(),
              qs(std::filesystem::path("/picked/folder").make_preferred()));

    // An empty answer stands for a cancelled chooser and leaves the field as it was.
    recorder.next_folder.reset();
    QTest::mouseClick(child<QPushButton>("browse_button"), Qt::LeftButton);
    EXPECT_EQ(entry("output_dir_entry")->text(),
              qs(std::filesystem::path("/picked/folder").make_preferred()));
    EXPECT_FALSE(stored().contains("output_dir"));  // choosing stores nothing
}

TEST_F(MorvikAppTest, BlankSymbolShowsTheErrorAndStartsNothing) {
    ASSERT_NO_FATAL_FAILURE(start_english());
    const Settings before = stored();
    // A tab, an ideographic space and a no-break space all count as blank.
    entry("symbol_entry")->setText(QString::fromUtf8(" \t\u3000\u00a0 "));
    entry("name_entry")->setFocus();
    download();

    EXPECT_EQ(status(), "An error occurred.");
    ASSERT_EQ(recorder.messages.size(), 1U);
    EXPECT_EQ(recorder.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(recorder.messages[0].title, "Download failed");
    EXPECT_EQ(recorder.messages[0].text, "Please enter a symbol / ticker.");
    EXPECT_EQ(recorder.sounds, std::vector<bool>{false});
    // The error sound plays, focus goes back to the symbol, no worker starts, the client is never
    // asked, and nothing is stored, so this check comes before the folder is saved.
    EXPECT_EQ(app->focusWidget(), entry("symbol_entry"));
    EXPECT_TRUE(download_button()->isEnabled());
    EXPECT_EQ(running_download_workers(), 0);
    EXPECT_EQ(client->calls(), 0);
    EXPECT_EQ(stored(), before);
}

TEST_F(MorvikAppTest, DownloadSavesTheFileReportsItAndResetsTheSymbolFields) {
    auto fake = std::make_shared<FakeMarketData>(make_bars(5));
    // hold keeps the worker inside download, so the busy state can be seen while it lasts.
    fake->hold();
    ASSERT_NO_FATAL_FAILURE(start_english(fake));
    // Switching to US stocks and back to Japanese stocks before choosing the preset must leave
    // jp_stock selected.
    child<QRadioButton>("market_us_stock")->click();
    child<QRadioButton>("market_jp_stock")->click();
    auto* combo = child<QComboBox>("preset_combo");
    combo->setCurrentIndex(combo->findText("Toyota Motor (7203)"));
    emit combo->activated(combo->currentIndex());
    entry("start_date_entry")->setText("2024-01-01");
    // The padding is trimmed before the end date is used; the field itself keeps it.
    entry("end_date_entry")->setText("  2024-01-05 ");
    download();

    EXPECT_FALSE(download_button()->isEnabled());
    EXPECT_EQ(status(), "Downloading...");
    EXPECT_TRUE(child<QProgressBar>("busy_indicator")->isVisible());
    // Waits until the worker is inside download before letting it go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->calls() == 1; }, WAIT_MS));
    fake->release();
    ASSERT_TRUE(wait_until_idle());

    // The file is named after the symbol, an underscore and the name.
    const auto saved = out_dir() / "7203_トヨタ自動車.csv";
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(status(), "Saved: " + qs(saved) + "\nData range: 2024-01-01 to 2024-01-05 / 5 rows");
    EXPECT_EQ(recorder.sounds, std::vector<bool>{true});
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_FALSE(child<QProgressBar>("busy_indicator")->isVisible());

    // For Japanese stocks the symbol is sent with a ".T" suffix.
    EXPECT_EQ(fake->tickers(), std::vector<std::string>{"7203.T"});
    const auto queries = fake->queries();
    ASSERT_EQ(queries.size(), 1U);
    const auto* query = std::get_if<DateRangeQuery>(&queries[0]);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->start, "2024-01-01");
    // The start date is passed on as typed, and the trimmed end date is passed on as the day after
    // it.
    EXPECT_EQ(query->end, std::optional<std::string>("2024-01-06"));

    // After a success, symbol, name and preset are cleared with focus back on the symbol; market,
    // dates and folder stay, and the folder is stored.
    EXPECT_EQ(entry("symbol_entry")->text(), "");
    EXPECT_EQ(entry("name_entry")->text(), "");
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(app->focusWidget(), entry("symbol_entry"));
    EXPECT_EQ(app->market_var(), "jp_stock");
    EXPECT_EQ(entry("start_date_entry")->text(), "2024-01-01");
    EXPECT_EQ(entry("end_date_entry")->text(), "  2024-01-05 ");
    EXPECT_EQ(entry("output_dir_entry")->text(), qs(out_dir()));
    EXPECT_EQ(stored().value("output_dir", ""), qs(out_dir()).toStdString());
}

TEST_F(MorvikAppTest, BlankEndDateAsksForTheLatestBars) {
    ASSERT_NO_FATAL_FAILURE(start_english());
    entry("symbol_entry")->setText("aapl");
    child<QRadioButton>("market_us_stock")->click();
    // An end date made only of spaces, including an ideographic space, is sent as no end at all.
    entry("end_date_entry")->setText(QString::fromUtf8(" \u3000 "));
    download();
    ASSERT_TRUE(wait_until_idle());
    // A US symbol is upper-cased and gets no suffix, and with no name the file is just the symbol.
    EXPECT_EQ(client->tickers(), std::vector<std::string>{"AAPL"});
    const auto queries = client->queries();
    ASSERT_EQ(queries.size(), 1U);
    const auto* query = std::get_if<DateRangeQuery>(&queries[0]);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->end, std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(out_dir() / "AAPL.csv"));
}

TEST_F(MorvikAppTest, ForexResultShowsTheJapaneseNoteOnItsOwnLine) {
    // Sixty hourly bars, so the forex result has bars to regroup into days.
    ASSERT_NO_FATAL_FAILURE(start_english(std::make_shared<FakeMarketData>(make_bars(60, {}, 3600))));
    child<QRadioButton>("market_forex")->click();
    entry("symbol_entry")->setText("USDJPY");
    download();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_TRUE(status().startsWith("Saved: " + qs(out_dir() / "USDJPY.csv") + "\nData range: "));
    // The forex note is added as a last line of its own, in Japanese even in the English window.
    EXPECT_TRUE(status().endsWith(" rows\n為替の日足は1時間足からNYクローズ基準で再集計しました。"))
        << status().toStdString();
    EXPECT_EQ(recorder.sounds, std::vector<bool>{true});
}

TEST_F(MorvikAppTest, InvalidRowsSavedWithDropInvalidReportTheHandling) {
    // Two hundred daily bars, in which row 50 has its High below its Low.
    ASSERT_NO_FATAL_FAILURE(start_english(std::make_shared<FakeMarketData>(make_bars(200, {50}))));
    entry("symbol_entry")->setText("7203");
    entry("start_date_entry")->setText("2024-01-01");
    entry("end_date_entry")->clear();
    download();
    auto* dialog = wait_for_window<OhlcExportDialog>();
    ASSERT_NE(dialog, nullptr);
    // While the choice dialog is open the busy bar is hidden, yet the button stays disabled.
    EXPECT_FALSE(download_button()->isEnabled());
    EXPECT_FALSE(child<QProgressBar>("busy_indicator")->isVisible());
    EXPECT_EQ(dialog->option_var(), "drop_invalid");
    dialog->accept();

    ASSERT_TRUE(wait_until_idle());
    const auto saved = out_dir() / "7203.csv";
    EXPECT_TRUE(std::filesystem::exists(saved));
    // Dropping the one invalid row leaves 200 - 1 = 199 rows, and the range still runs to the date
    // of the 200th bar.
    EXPECT_EQ(status(), "Saved: " + qs(saved) +
                            "\nData range: 2024-01-01 to 2024-07-18 / 199 rows"
                            "\nInvalid OHLC: 1 of 200 fetched / Handling: ① Remove invalid rows only");
    EXPECT_EQ(recorder.sounds, std::vector<bool>{true});
    EXPECT_EQ(entry("symbol_entry")->text(), "");
}

TEST_F(MorvikAppTest, CancellingTheInvalidRowsDialogWritesNothingButKeepsTheFolder) {
    ASSERT_NO_FATAL_FAILURE(start_english(std::make_shared<FakeMarketData>(make_bars(200, {50}))));
    entry("symbol_entry")->setText("7203");
    entry("start_date_entry")->setText("2024-01-01");
    download();
    auto* dialog = wait_for_window<OhlcExportDialog>();
    ASSERT_NE(dialog, nullptr);
    // Cancelling writes no file and creates no folder, plays no sound and shows no message; the
    // symbol is kept.
    dialog->cancel();

    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(status(), "Saving was cancelled.");
    EXPECT_FALSE(std::filesystem::exists(out_dir()));
    EXPECT_TRUE(recorder.sounds.empty());
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(entry("symbol_entry")->text(), "7203");
    // The folder is still stored, because that happens when the download starts.
    EXPECT_EQ(stored().value("output_dir", ""), qs(out_dir()).toStdString());
}

TEST_F(MorvikAppTest, FailuresShowTheirOwnTextAndStillStoreTheFolder) {
    struct Case {
        const char* name;
        std::shared_ptr<FakeMarketData> client;
        const char* start_date;
        QString folder;
        std::string expected_text;
        std::string expected_folder;
    };
    const std::filesystem::path folder = temp.path() / "elsewhere";
    // In every case the download fails and the folder is stored all the same. An empty folder is
    // stored as ".", a start date with a trailing space is refused, while the end date gets
    // trimmed, and empty bars give a no-data text that names the suffixed ticker.
    const Case cases[] = {
        {"client", FakeMarketData::failing("network down"), "2000-01-01", qs(folder), "network down",
         qs(folder).toStdString()},
        {"empty folder is the working directory", FakeMarketData::failing("network down"), "2000-01-01", "",
         "network down", "."},
        {"start date untrimmed", std::make_shared<FakeMarketData>(make_bars(5)), "2024-01-01 ", qs(folder),
         "開始日はYYYY-MM-DD形式の有効な日付を入力してください。", qs(folder).toStdString()},
        {"no data", std::make_shared<FakeMarketData>(FetchedBars{}), "2000-01-01", qs(folder),
         "7203.T のデータが取得できませんでした。ティッカーや期間を確認してください。",
         qs(folder).toStdString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with fresh records, and the settings are written again because the case
        // before stored its folder.
        recorder = {};
        write_english_with_consent();
        ASSERT_NO_FATAL_FAILURE(start_english(c.client));
        entry("symbol_entry")->setText("7203");
        entry("start_date_entry")->setText(c.start_date);
        entry("output_dir_entry")->setText(c.folder);
        download();
        ASSERT_TRUE(wait_until_idle());
        EXPECT_EQ(status(), "An error occurred.");
        ASSERT_EQ(recorder.messages.size(), 1U);
        EXPECT_EQ(recorder.messages[0].title, "Download failed");
        EXPECT_EQ(recorder.messages[0].text.toStdString(), c.expected_text);
        EXPECT_EQ(recorder.sounds, std::vector<bool>{false});
        EXPECT_EQ(stored().value("output_dir", ""), c.expected_folder);
        EXPECT_EQ(entry("symbol_entry")->text(), "7203");
        // Even a failure after the folder was stored must not create it.
        EXPECT_FALSE(std::filesystem::exists(folder));
        // Lets the next case build a new window; TearDown's delete then finds null.
        delete app.data();
    }
}

// Turns the settings folder into a regular file, so that every later write fails.
void block_settings_folder(const std::filesystem::path& settings_file) {
    // Removes the folder and puts a file with the same name in its place.
    std::filesystem::remove_all(settings_file.parent_path());
    morvik::testing::write_file(settings_file.parent_path(), "not a folder");
}

// The folder is saved when a download starts, so a failed save stops it before any worker or
// client call and leaves the button enabled.
TEST_F(MorvikAppTest, UnwritableSettingsAtDownloadStartStartNothing) {
    ASSERT_NO_FATAL_FAILURE(start_english());
    block_settings_folder(settings_file);
    entry("symbol_entry")->setText("7203");
    download();

    EXPECT_TRUE(download_button()->isEnabled());
    EXPECT_EQ(status(), "An error occurred.");
    ASSERT_EQ(recorder.messages.size(), 1U);
    EXPECT_EQ(recorder.messages[0].kind, MessageKind::Error);
    EXPECT_FALSE(recorder.messages[0].text.isEmpty());
    EXPECT_EQ(recorder.sounds, std::vector<bool>{false});
    EXPECT_EQ(running_download_workers(), 0);
    EXPECT_EQ(client->calls(), 0);
    EXPECT_FALSE(child<QProgressBar>("busy_indicator")->isVisible());
}

// On a first start with settings that cannot be written, saving the locale shows one error and the
// terms still open.
TEST_F(MorvikAppTest, UnwritableSettingsAtFirstStartStillOpenTheWindow) {
    block_settings_folder(settings_file);
    start();
    auto* language = wait_for_window<LanguageDialog>();
    ASSERT_NE(language, nullptr);
    radio_with_text(language, "English")->click();
    language->accept();

    auto* terms = wait_for_window<TermsDialog>();
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(terms->windowTitle(), "Terms of Use");
    ASSERT_EQ(recorder.messages.size(), 1U);
    EXPECT_EQ(recorder.messages[0].kind, MessageKind::Error);
    EXPECT_FALSE(recorder.messages[0].text.isEmpty());

    terms->findChild<QCheckBox*>()->click();
    terms->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->isVisible(); }, WAIT_MS));
    // Saving the consent fails again and adds a second message, but the window still opens in
    // English.
    EXPECT_EQ(recorder.messages.size(), 2U);
    EXPECT_EQ(app->windowTitle(), "Vantri Data Tool v1.0.1");
    EXPECT_EQ(child<QPushButton>("download_button")->text(), "Download CSV");
}

TEST_F(MorvikAppTest, LanguageChangeFromTheFooterSavesAndKeepsTheWindowJapanese) {
    write_settings({{"locale", "ja"}, {"terms_consent_version", std::string(TERMS_CONSENT_VERSION)}});
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->isVisible(); }, WAIT_MS));
    QTest::mouseClick(child<QPushButton>("language_button"), Qt::LeftButton);
    auto* dialog = wait_for_window<LanguageDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->locale_var(), "ja");
    radio_with_text(dialog, "English")->click();
    dialog->accept();

    // The information message comes from the language dialog's callback, so it is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.messages.empty(); }, WAIT_MS));
    ASSERT_EQ(recorder.messages.size(), 1U);
    EXPECT_EQ(recorder.messages[0].kind, MessageKind::Information);
    EXPECT_EQ(recorder.messages[0].title, "言語");
    EXPECT_EQ(recorder.messages[0].text, "言語設定を保存しました。\n次回起動時から反映されます。");
    EXPECT_EQ(stored().value("locale", ""), "en");
    EXPECT_EQ(stored().value("terms_consent_version", ""), TERMS_CONSENT_VERSION);
    // The new locale is saved and consent is kept, but the running window stays Japanese and shows
    // the message in Japanese.
    EXPECT_EQ(app->current_locale(), "ja");
    EXPECT_EQ(child<QPushButton>("download_button")->text(), "CSVをダウンロード");

    // Closing the dialog changes nothing.
    QTest::mouseClick(child<QPushButton>("language_button"), Qt::LeftButton);
    dialog = wait_for_window<LanguageDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible_window<LanguageDialog>() == nullptr; }, WAIT_MS));
    // Runs any queued callback before the messages are counted.
    morvik::testing::drain_events();
    EXPECT_EQ(recorder.messages.size(), 1U);
    // Rejecting the dialog shows no message and leaves the saved locale as it was.
    EXPECT_EQ(stored().value("locale", ""), "en");
}

TEST_F(MorvikAppTest, FooterOpensTheTermsAndTheLicenceNoticesForReading) {
    ASSERT_NO_FATAL_FAILURE(start_english());
    QTest::mouseClick(child<QPushButton>("terms_button"), Qt::LeftButton);
    auto* terms = wait_for_window<TermsDialog>();
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(terms->windowTitle(), "Terms of Use");
    // Opened from the footer, the terms can only be read, so there is no consent box.
    EXPECT_EQ(terms->findChild<QCheckBox*>(), nullptr);
    terms->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible_window<TermsDialog>() == nullptr; }, WAIT_MS));

    QTest::mouseClick(child<QPushButton>("licenses_button"), Qt::LeftButton);
    // The licence notices use TermsDialog as well, with their own title.
    auto* licences = wait_for_window<TermsDialog>();
    ASSERT_NE(licences, nullptr);
    EXPECT_EQ(licences->windowTitle(), "Third-party licenses");
    licences->reject();
    EXPECT_TRUE(app->isVisible());
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(MorvikAppTest, ClosingTheWindowDuringADownloadLeavesTheWorkerHarmless) {
    auto fake = std::make_shared<FakeMarketData>(make_bars(5));
    fake->hold();
    ASSERT_NO_FATAL_FAILURE(start_english(fake));
    entry("symbol_entry")->setText("7203");
    download();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->calls() == 1; }, WAIT_MS));
    // The worker is held inside download while the window is closed.
    EXPECT_EQ(running_download_workers(), 1);

    // Closing destroys the window while its worker is still running.
    app->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.isNull(); }, WAIT_MS));
    fake->release();
    // Once released, the worker ends by itself with no window left to report to.
    EXPECT_TRUE(QTest::qWaitFor([] { return running_download_workers() == 0; }, WAIT_MS));
}

}  // namespace
}  // namespace morvik
