/*
 * Tests the OHLC export dialog against a real, shown parent window under Qt Test. Each test builds
 * counts with options_with and wraps them in a fixed download with prepared_with. It then opens
 * the dialog through the fixture, whose callback records in Outcome how often it ran, with which
 * option and whether the dialog still existed. The tests cover the preselected radio button, the
 * translated texts with counts, rates and dates, and modality, geometry and focus. They also check
 * that every way of closing hands back the choice or nullopt exactly once, and only after the
 * dialog is destroyed.
 */
#include "morvik/app/ohlc_export_dialog.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>

#include "morvik/i18n.h"
#include "support/dialog_test_support.h"

namespace morvik {
namespace {

using morvik::testing::drain_events;
using morvik::testing::named;

// drop_invalid_count is derived as fetched minus invalid; for example, 1000 and 50 give 950, the
// count shown in the English drop_invalid radio text. Callers keep invalid no larger than fetched,
// because the unsigned subtraction would otherwise wrap. The latest-range dates are set only when
// latest_count is above zero; with zero, both are nullopt, which is the case where the dialog
// offers the latest option disabled.
OhlcExportOptions options_with(std::size_t fetched, std::size_t invalid, std::size_t latest_count,
                               const std::string& recommended) {
    return {
        .fetched_count = fetched,
        .invalid_count = invalid,
        .drop_invalid_count = fetched - invalid,
        .latest_range_start_date = latest_count > 0 ? std::optional<std::string>("2021-03-01") : std::nullopt,
        .latest_range_end_date = latest_count > 0 ? std::optional<std::string>("2024-12-30") : std::nullopt,
        .latest_range_count = latest_count,
        .recommended_option = recommended,
    };
}

// Wraps the options in a request with a fixed market, symbol and start date. wait_for_callback
// checks that provider_symbol "AAPL" comes back through the callback, so the dialog must hand over
// the same prepared download it was built with.
PreparedDownload prepared_with(const OhlcExportOptions& options) {
    return {.request = {.market = "us_stock",
                        .symbol = "AAPL",
                        .display_name = "",
                        .start_date = "2020-01-01",
                        .output_dir = {},
                        .end_date = std::nullopt},
            .provider_symbol = "AAPL",
            .output_df = {},
            .note = "",
            .ohlc_options = options};
}

// Everything the callback saw, and whether the dialog still existed at that moment.
struct Outcome {
    // Each test expects exactly one call per opened dialog.
    int calls = 0;
    // Stays nullopt both before any call and when the dialog hands back no choice.
    std::optional<std::string> option;
    std::string provider_symbol;
    // Every close path expects this to be false, so the callback must run after destruction.
    bool dialog_alive_at_callback = false;
};

class OhlcExportDialogTest : public ::testing::Test {
protected:
    // Waiting for exposure gives the parent a native window, so the transient-parent,
    // active-window and focus checks have something real to refer to.
    void SetUp() override {
        parent = std::make_unique<QWidget>();
        parent->resize(800, 600);
        parent->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
    }

    // Resetting the parent deletes any dialog still parented to it. drain_events then runs queued
    // work such as deferred deletions, so nothing leaks into the next test.
    void TearDown() override {
        parent.reset();
        drain_events();
    }

    // The dialog is parented to the fixture's window, which owns it. It is held in a QPointer, so
    // the pointer turns null when the dialog is destroyed, and the callback relies on that to
    // record liveness. The locale defaults to "ja".
    OhlcExportDialog* open(const OhlcExportOptions& options, const std::string& locale = "ja") {
        dialog = new OhlcExportDialog(
            parent.get(), prepared_with(options), locale,
            [this](const PreparedDownload& prepared, const std::optional<std::string>& option) {
                ++outcome.calls;
                outcome.option = option;
                outcome.provider_symbol = prepared.provider_symbol;
                // Reads the fixture's QPointer at the moment of the call, so true means the
                // callback ran while the dialog still existed.
                outcome.dialog_alive_at_callback = !dialog.isNull();
            });
        return dialog;
    }

    // Waits for the one callback, then makes sure no second one follows.
    void wait_for_callback() {
        // After the first call, drain_events lets any further queued work run, so the count of 1
        // really rules out a second callback.
        ASSERT_TRUE(QTest::qWaitFor([this] { return outcome.calls > 0; }));
        drain_events();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(dialog.isNull());
        EXPECT_FALSE(outcome.dialog_alive_at_callback);
        EXPECT_EQ(outcome.provider_symbol, "AAPL");
    }

    std::unique_ptr<QWidget> parent;
    QPointer<OhlcExportDialog> dialog;
    Outcome outcome;
};

// expected_option is what the dialog actually preselects, which can differ from
// options.recommended_option. rate_text is invalid over fetched as a percentage with two decimals.
struct InitialChoiceCase {
    const char* name;
    OhlcExportOptions options;
    const char* expected_option;
    const char* rate_text;
};

TEST_F(OhlcExportDialogTest, PreselectsTheRecommendationAndNamesItInBothLanguages) {
    // Rates are 3/1000 = 0.30% and 50/1000 = 5.00%. In the third case, latest_contiguous is
    // recommended but latest_count is 0, so the dialog falls back to preselecting drop_invalid.
    const std::vector<InitialChoiceCase> cases = {
        {"few invalid rows", options_with(1000, 3, 900, "drop_invalid"), "drop_invalid", "0.30%"},
        {"many invalid with a latest run", options_with(1000, 50, 120, "latest_contiguous"),
         "latest_contiguous", "5.00%"},
        {"many invalid, last row invalid", options_with(1000, 50, 0, "latest_contiguous"), "drop_invalid",
         "5.00%"},
    };
    for (const auto& test_case : cases) {
        for (const std::string locale : {"ja", "en"}) {
            SCOPED_TRACE(std::string(test_case.name) + " / " + locale);
            open(test_case.options, locale);
            EXPECT_EQ(dialog->option_var(), test_case.expected_option);
            EXPECT_EQ(named<QRadioButton>(dialog, "drop_invalid_radio")->isChecked(),
                      std::string(test_case.expected_option) == "drop_invalid");

            const auto* detected = named<QLabel>(dialog, "detected_label");
            ASSERT_NE(detected, nullptr);
            // The key is built from expected_option, so the label must name the option actually
            // preselected, not the recommendation that was passed in.
            const std::string recommended =
                translate(std::string("ohlc.option.") + test_case.expected_option, locale);
            // For example, 50 / 1000 gives 0.05; the rendered label must then contain "5.00%", as
            // rate_text states.
            const double rate = static_cast<double>(test_case.options.invalid_count) /
                                static_cast<double>(test_case.options.fetched_count);
            EXPECT_EQ(
                detected->text().toStdString(),
                translate("ohlc.detected", locale,
                          {{"fetched_count", std::int64_t{1000}},
                           {"invalid_count", static_cast<std::int64_t>(test_case.options.invalid_count)},
                           {"invalid_rate", rate},
                           {"recommended", recommended}}));
            EXPECT_TRUE(detected->text().contains(QString::fromLatin1(test_case.rate_text)));
            EXPECT_TRUE(detected->text().contains(QString::fromStdString(recommended)));
            EXPECT_EQ(dialog->windowTitle().toStdString(), translate("ohlc.dialog_title", locale));
            // Deleting directly ends this dialog before the next locale or case opens a fresh one,
            // and it turns the QPointer null.
            delete dialog;
        }
    }
}

TEST_F(OhlcExportDialogTest, ShowsCatalogTextsWithTheCountsAndDates) {
    open(options_with(1000, 50, 120, "latest_contiguous"), "en");
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Invalid OHLC handling"));
    EXPECT_EQ(
        named<QLabel>(dialog, "detected_label")->text(),
        QStringLiteral("Rows that cannot form valid OHLC bars were found: 50 of 1000 (5.00%). Recommended / "
                       "selected by default: ② Latest continuous range. You make the final choice."));
    // 950 is drop_invalid_count, that is, 1000 fetched minus 50 invalid.
    EXPECT_EQ(named<QRadioButton>(dialog, "drop_invalid_radio")->text(),
              QStringLiteral("① Save after removing only invalid OHLC rows (950 rows)"));
    EXPECT_EQ(
        named<QRadioButton>(dialog, "latest_radio")->text(),
        QStringLiteral("② Save the latest continuous range with no invalid OHLC (2021-03-01 to 2024-12-30 / "
                       "120 rows)"));
    // Enabled because latest_count is 120, which is above zero.
    EXPECT_TRUE(named<QRadioButton>(dialog, "latest_radio")->isEnabled());
    EXPECT_EQ(named<QLabel>(dialog, "latest_note_label")->text(),
              QStringLiteral("This can exclude older valid data."));
    EXPECT_EQ(named<QPushButton>(dialog, "save_button")->text(), QStringLiteral("Save with this option"));
    EXPECT_EQ(named<QPushButton>(dialog, "cancel_button")->text(), QStringLiteral("Cancel"));
    delete dialog;

    open(options_with(1000, 3, 900, "drop_invalid"), "ja");
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("OHLC不整合の処理"));
    EXPECT_EQ(named<QLabel>(dialog, "detected_label")->text(),
              QStringLiteral("OHLCとして成立しない行が検出されました。取得 1000 件中 3 件（0.30%）です。"
                             "推奨／初期選択: ① 不正行のみ除外。最終決定は利用者が行います。"));
    // 997 is 1000 minus 3 invalid rows.
    EXPECT_EQ(named<QRadioButton>(dialog, "drop_invalid_radio")->text(),
              QStringLiteral("① 不正なOHLCの行だけ除外して保存（997 件）"));
    EXPECT_EQ(
        named<QRadioButton>(dialog, "latest_radio")->text(),
        QStringLiteral("② 不正なOHLCを含まない最新の連続範囲を保存（2021-03-01 ～ 2024-12-30 / 900 件）"));
    // This note is compared against the catalog rather than a literal.
    EXPECT_EQ(named<QLabel>(dialog, "drop_invalid_note_label")->text().toStdString(),
              translate("ohlc.drop_invalid_note", "ja"));
    EXPECT_EQ(named<QPushButton>(dialog, "save_button")->text(), QStringLiteral("この方法で保存"));
}

TEST_F(OhlcExportDialogTest, WithoutALatestRunOffersADisabledChoiceAndNoNote) {
    open(options_with(1000, 50, 0, "latest_contiguous"), "en");
    auto* latest = named<QRadioButton>(dialog, "latest_radio");
    ASSERT_NE(latest, nullptr);
    EXPECT_FALSE(latest->isEnabled());
    EXPECT_FALSE(latest->isChecked());
    EXPECT_EQ(latest->text().toStdString(), translate("ohlc.latest_unavailable", "en"));
    // named returns nullptr here, so the note label is not created at all when no latest range
    // exists.
    EXPECT_EQ(named<QLabel>(dialog, "latest_note_label"), nullptr);
    // Even though latest_contiguous was recommended, the label names the drop_invalid option that
    // was actually preselected.
    EXPECT_TRUE(named<QLabel>(dialog, "detected_label")
                    ->text()
                    .contains(QStringLiteral("① Remove invalid rows only")));

    // A click on the disabled choice changes nothing; saving hands back drop_invalid.
    QTest::mouseClick(latest, Qt::LeftButton);
    EXPECT_EQ(dialog->option_var(), "drop_invalid");
    QTest::mouseClick(named<QPushButton>(dialog, "save_button"), Qt::LeftButton);
    wait_for_callback();
    EXPECT_EQ(outcome.option, std::optional<std::string>("drop_invalid"));
}

TEST_F(OhlcExportDialogTest, IsAModalTransientWindowWithTheFocusOnSave) {
    open(options_with(1000, 3, 900, "drop_invalid"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), dialog.data());
    EXPECT_EQ(dialog->parentWidget(), parent.get());
    ASSERT_NE(dialog->windowHandle(), nullptr);
    EXPECT_EQ(dialog->windowHandle()->transientParent(), parent->windowHandle());
    // Expected size 680x320, with a minimum of 580x300.
    EXPECT_EQ(dialog->size(), QSize(680, 320));
    EXPECT_EQ(dialog->minimumSize(), QSize(580, 300));

    auto* save = named<QPushButton>(dialog, "save_button");
    auto* cancel = named<QPushButton>(dialog, "cancel_button");
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_TRUE(QTest::qWaitFor([save] { return QApplication::focusWidget() == save; }));
    // Cancel then Save, both at the right edge.
    EXPECT_LT(cancel->geometry().right(), save->geometry().left());
    // QRect::right() is left plus width minus 1, so a right edge at width − 18 − 1 means an
    // 18-pixel margin, the same as the label's left offset.
    EXPECT_EQ(save->geometry().right(), dialog->width() - 18 - 1);
    EXPECT_EQ(named<QLabel>(dialog, "detected_label")->geometry().left(), 18);

    QTest::mouseClick(cancel, Qt::LeftButton);
    wait_for_callback();
    // Once the dialog is gone, no modal widget remains to block the application.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(OhlcExportDialogTest, HandsBackTheChoiceOrAbsentExactlyOnceAfterClosing) {
    struct Case {
        const char* name;
        std::function<void(OhlcExportDialog*)> act;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"save keeps the recommendation",
         [](OhlcExportDialog* d) { QTest::mouseClick(named<QPushButton>(d, "save_button"), Qt::LeftButton); },
         "latest_contiguous"},
        {"save after choosing the other option",
         [](OhlcExportDialog* d) {
             QTest::mouseClick(named<QRadioButton>(d, "drop_invalid_radio"), Qt::LeftButton);
             QTest::mouseClick(named<QPushButton>(d, "save_button"), Qt::LeftButton);
         },
         "drop_invalid"},
        {"Return on the focused save button",
         [](OhlcExportDialog* d) { QTest::keyClick(named<QPushButton>(d, "save_button"), Qt::Key_Return); },
         "latest_contiguous"},
        {"cancel button",
         [](OhlcExportDialog* d) {
             QTest::mouseClick(named<QPushButton>(d, "cancel_button"), Qt::LeftButton);
         },
         std::nullopt},
        {"window close control", [](OhlcExportDialog* d) { d->close(); }, std::nullopt},
        {"Escape",
         [](OhlcExportDialog* d) { QTest::keyClick(named<QPushButton>(d, "save_button"), Qt::Key_Escape); },
         std::nullopt},
        {"save, then cancel and close again",
         [](OhlcExportDialog* d) {
             // Only the first decision counts: after accept, cancel and close change neither the
             // option nor the call count.
             d->accept();
             d->cancel();
             d->close();
         },
         "latest_contiguous"},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        // Outcome is reset so each case counts its own single callback.
        outcome = {};
        open(options_with(1000, 50, 120, "latest_contiguous"));
        test_case.act(dialog);
        // The callback is deferred until destruction, so right after the action it has not run
        // yet.
        EXPECT_EQ(outcome.calls, 0) << "the callback must wait for the dialog to be destroyed";
        wait_for_callback();
        EXPECT_EQ(outcome.option, test_case.expected);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// The callback throws, and the test checks that it ran, that the dialog was still destroyed, and
// that the test continues past the event loop.
TEST_F(OhlcExportDialogTest, AFailingCallbackDoesNotEscapeIntoTheEventLoop) {
    bool called = false;
    QPointer<OhlcExportDialog> failing =
        new OhlcExportDialog(parent.get(), prepared_with(options_with(1000, 3, 900, "drop_invalid")), "en",
                             [&called](const PreparedDownload&, const std::optional<std::string>&) {
                                 called = true;
                                 throw std::runtime_error("disk full");
                             });
    failing->accept();
    EXPECT_TRUE(QTest::qWaitFor([&called] { return called; }));
    drain_events();
    EXPECT_TRUE(failing.isNull());
}

TEST_F(OhlcExportDialogTest, NoCallbackOnceTheOwningWindowIsGone) {
    open(options_with(1000, 3, 900, "drop_invalid"));
    // accept queues the deferred callback; destroying the parent before events run must cancel it.
    dialog->accept();
    parent.reset();  // destroys the dialog with it
    drain_events();
    EXPECT_TRUE(dialog.isNull());
    // No callback at all, because the dialog died with its owner before its queued work ran.
    EXPECT_EQ(outcome.calls, 0);
}

}  // namespace
}  // namespace morvik
