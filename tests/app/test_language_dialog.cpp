/*
 * Tests LanguageDialog: which locale it preselects, its bilingual texts, its modality and
 * parenting, and how each way of closing it reports through the callback. The fixture makes a
 * hidden 800x600 parent, and open() creates each dialog with a callback that counts its calls,
 * keeps the code handed over, and notes through the QPointer whether the dialog still existed at
 * that moment. wait_for_callback then demands exactly one call, made only after the dialog was
 * destroyed. TearDown removes the parent and then any dialog still left, so no test sees another's
 * windows.
 */
#include "morvik/app/language_dialog.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>

#include "support/dialog_test_support.h"

namespace morvik {
namespace {

using morvik::testing::drain_events;
using morvik::testing::named;
using morvik::testing::visible_top_level;

class LanguageDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent = std::make_unique<QWidget>();
        parent->resize(800, 600);
    }

    void TearDown() override {
        // Resetting the parent first destroys every dialog it owns, so the sweep that follows only
        // meets free-standing ones.
        parent.reset();
        morvik::testing::delete_leftover_top_levels<LanguageDialog>();
    }

    // The dialog is created with new and never owned by the test. When it deletes itself the
    // QPointer turns null, and the callback reads that state, which is how the test learns whether
    // destruction came before the call.
    LanguageDialog* open(const std::string& initial, bool transient = true) {
        dialog = new LanguageDialog(
            parent.get(), initial,
            [this](const std::optional<std::string>& code) {
                ++calls;
                chosen = code;
                dialog_alive_at_callback = !dialog.isNull();
            },
            transient);
        return dialog;
    }

    void wait_for_callback() {
        // An ASSERT here returns only from this helper. On a timeout the caller goes on and the
        // checks after it fail as well.
        ASSERT_TRUE(QTest::qWaitFor([this] { return calls > 0; }));
        // Runs the deferred deletion and anything it queues, so a second callback, if there were
        // one, would arrive before the count is checked.
        drain_events();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(dialog.isNull());
        EXPECT_FALSE(dialog_alive_at_callback);
    }

    std::unique_ptr<QWidget> parent;
    QPointer<LanguageDialog> dialog;
    int calls = 0;
    std::optional<std::string> chosen;
    bool dialog_alive_at_callback = false;
};

TEST_F(LanguageDialogTest, PreselectsTheInitialLocaleAndFallsBackToJapanese) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ja", "ja"}, {"en", "en"}, {"EN", "ja"}, {"fr", "ja"}, {"", "ja"}};
    for (const auto& [initial, expected] : cases) {
        SCOPED_TRACE(initial);
        open(initial);
        EXPECT_EQ(dialog->locale_var(), expected);
        EXPECT_EQ(named<QRadioButton>(dialog, "ja_radio")->isChecked(), expected == "ja");
        EXPECT_EQ(named<QRadioButton>(dialog, "en_radio")->isChecked(), expected == "en");
        // Deleted at once, so each case has a single dialog to search and to check.
        delete dialog;
    }
}

TEST_F(LanguageDialogTest, ShowsTheBilingualTextsAndBothLanguageNames) {
    open("en");
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("言語の選択 / Select language"));
    EXPECT_EQ(named<QLabel>(dialog, "description_label")->text(),
              QStringLiteral("使用する言語を選択してください。\nSelect the language to use."));
    EXPECT_EQ(named<QRadioButton>(dialog, "ja_radio")->text(), QStringLiteral("日本語"));
    EXPECT_EQ(named<QRadioButton>(dialog, "en_radio")->text(), QStringLiteral("English"));
    EXPECT_EQ(named<QPushButton>(dialog, "continue_button")->text(),
              QStringLiteral("この言語で開始 / Continue"));
}

TEST_F(LanguageDialogTest, IsModalWithTheFocusOnContinue) {
    // The parent is shown and exposed first, so it has a window handle that the dialog can take as
    // its transient parent.
    parent->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
    open("ja");
    // Checks that the constructor alone shows the dialog; no show() call is made.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->size(), QSize(420, 200));
    EXPECT_EQ(dialog->minimumSize(), QSize(360, 180));
    EXPECT_EQ(dialog->parentWidget(), parent.get());
    EXPECT_EQ(dialog->windowHandle()->transientParent(), parent->windowHandle());
    auto* continue_button = named<QPushButton>(dialog, "continue_button");
    // Focus is only read after activation, because the focus widget follows the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_TRUE(
        QTest::qWaitFor([continue_button] { return QApplication::focusWidget() == continue_button; }));
}

TEST_F(LanguageDialogTest, StandsAloneWhenNotTransient) {
    // First start: the main window is still hidden and the dialog is the only visible window.
    open("ja", false);
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    // No other LanguageDialog is visible, so the first match found is this one.
    EXPECT_EQ(visible_top_level<LanguageDialog>(), dialog.data());
    EXPECT_EQ(dialog->windowHandle()->transientParent(), nullptr);
    EXPECT_TRUE(dialog->isModal());
    QTest::mouseClick(named<QPushButton>(dialog, "continue_button"), Qt::LeftButton);
    wait_for_callback();
    EXPECT_EQ(chosen, std::optional<std::string>("ja"));
}

TEST_F(LanguageDialogTest, HandsBackTheChosenCodeOrAbsentOnce) {
    struct Case {
        const char* name;
        std::string initial;
        std::function<void(LanguageDialog*)> act;
        std::optional<std::string> expected;
    };
    // Each case is one way of ending the dialog. Closing it through the window control or Escape
    // hands back no code, and every other way hands back the selected one.
    const std::vector<Case> cases = {
        {"continue keeps the initial choice", "ja",
         [](LanguageDialog* d) {
             QTest::mouseClick(named<QPushButton>(d, "continue_button"), Qt::LeftButton);
         },
         "ja"},
        {"English chosen", "ja",
         [](LanguageDialog* d) {
             QTest::mouseClick(named<QRadioButton>(d, "en_radio"), Qt::LeftButton);
             QTest::mouseClick(named<QPushButton>(d, "continue_button"), Qt::LeftButton);
         },
         "en"},
        {"Return on the continue button", "en",
         [](LanguageDialog* d) { QTest::keyClick(named<QPushButton>(d, "continue_button"), Qt::Key_Return); },
         "en"},
        {"Return on a focused radio choice", "ja",
         [](LanguageDialog* d) {
             auto* en = named<QRadioButton>(d, "en_radio");
             QTest::mouseClick(en, Qt::LeftButton);
             en->setFocus();
             QTest::keyClick(en, Qt::Key_Return);
         },
         "en"},
        {"Enter on the keypad", "ja", [](LanguageDialog* d) { QTest::keyClick(d, Qt::Key_Enter); }, "ja"},
        {"window close control", "en", [](LanguageDialog* d) { d->close(); }, std::nullopt},
        {"Escape", "en",
         [](LanguageDialog* d) { QTest::keyClick(named<QPushButton>(d, "continue_button"), Qt::Key_Escape); },
         std::nullopt},
        {"continue, then close again", "en",
         [](LanguageDialog* d) {
             // A close_dialog after accept must neither call back a second time nor replace the
             // accepted code.
             d->accept();
             d->close_dialog();
         },
         "en"},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        // Per-case state is reset by hand, because the fixture lives for the whole loop.
        calls = 0;
        chosen.reset();
        open(test_case.initial);
        test_case.act(dialog);
        // The callback must not run inside the user's action. It comes only after the event loop
        // has destroyed the dialog.
        EXPECT_EQ(calls, 0) << "the callback must wait for the dialog to be destroyed";
        wait_for_callback();
        EXPECT_EQ(chosen, test_case.expected);
        // No modal widget may remain, so ending the dialog also releases its application modality.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(LanguageDialogTest, AFreeStandingDialogGoesAwayWithItsWindowWithoutACallback) {
    open("ja", false);
    // Although this dialog has no parent widget, destroying the window it was given still ends it,
    // and no callback runs for that ending.
    parent.reset();
    // The deletion is deferred, so queued events must run before the QPointer turns null.
    drain_events();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace morvik
