/*
 * Tests the terms dialog in consent mode, which has an agree checkbox with accept and decline
 * buttons, and in viewing mode, which has only a close button. The fixture's accept and decline
 * callbacks count calls and record whether the dialog still existed. english_texts supplies every
 * caption and a text loader, so tests can swap in failing loaders; sample_terms is the body
 * expected in the read-only view. The tests check gated acceptance, single decline on every close
 * path, silent closing in viewing mode, layout, focus, load-failure fallback text, the default
 * Japanese texts, a parentless first-start window and containment of a throwing callback.
 */
#include "morvik/app/terms_dialog.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "morvik/errors.h"
#include "morvik/terms.h"
#include "support/dialog_test_support.h"

namespace morvik {
namespace {

using morvik::testing::drain_events;
using morvik::testing::named;
using morvik::testing::visible_top_level;

// The loader is moved into text_loader. The tests show its result as the body, or load_error_text
// when it throws.
TermsDialogTexts english_texts(std::function<std::string()> loader) {
    TermsDialogTexts texts;
    texts.dialog_title = QStringLiteral("Terms of Use");
    texts.heading_text = QStringLiteral("Welcome to Vantri Data Tool");
    texts.detail_text = QStringLiteral("App version: 1.0.1\nTerms consent version: 2026-08-07");
    texts.text_loader = std::move(loader);
    texts.load_error_text = QStringLiteral("The Terms of Use could not be loaded.");
    texts.close_button_text = QStringLiteral("Close");
    texts.agree_checkbox_text = QStringLiteral("I have reviewed and agree to the Terms of Use.");
    texts.decline_button_text = QStringLiteral("Exit without agreeing");
    texts.accept_button_text = QStringLiteral("Agree and start");
    return texts;
}

// Mixes ASCII lines, a blank line and Japanese, so the view comparison checks that multi-line and
// non-ASCII text survive the std::string to QString round trip.
std::string sample_terms() {
    return "Article 1\nUse this tool for personal practice only.\n\nArticle 2\n日本語も表示できます。";
}

class TermsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent = std::make_unique<QWidget>();
        parent->resize(800, 600);
        parent->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
    }

    void TearDown() override {
        parent.reset();
        // Dialogs opened with transient false have no parent, so resetting the parent would not
        // delete them; these are removed explicitly.
        morvik::testing::delete_leftover_top_levels<TermsDialog>();
    }

    // consent picks the mode. transient false is used only by the first-start test, which expects
    // a dialog with no parent.
    TermsDialog* open(bool consent, TermsDialogTexts texts = english_texts(sample_terms),
                      bool transient = true) {
        dialog = new TermsDialog(
            parent.get(), consent,
            [this] {
                ++accepted;
                dialog_alive_at_callback = !dialog.isNull();
            },
            [this] {
                ++declined;
                dialog_alive_at_callback = !dialog.isNull();
            },
            transient, std::move(texts));
        return dialog;
    }

    // Waits until the dialog is destroyed and everything it queued has run.
    void wait_until_gone() {
        // Waits for destruction rather than for a callback, because viewing mode calls nothing.
        ASSERT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }));
        drain_events();
        EXPECT_FALSE(dialog_alive_at_callback);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    std::unique_ptr<QWidget> parent;
    QPointer<TermsDialog> dialog;
    int accepted = 0;
    int declined = 0;
    bool dialog_alive_at_callback = false;
};

TEST_F(TermsDialogTest, AcceptIsEnabledOnlyWhileTheBoxIsTicked) {
    open(true);
    auto* agree = named<QCheckBox>(dialog, "agree_checkbox");
    auto* accept = named<QPushButton>(dialog, "accept_button");
    ASSERT_NE(agree, nullptr);
    ASSERT_NE(accept, nullptr);
    EXPECT_FALSE(agree->isChecked());
    EXPECT_FALSE(accept->isEnabled());

    // Neither a click on the disabled button nor a direct accept counts as consent.
    QTest::mouseClick(accept, Qt::LeftButton);
    // A direct accept without the tick is ignored; the dialog must stay open.
    dialog->accept();
    drain_events();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());

    QTest::mouseClick(agree, Qt::LeftButton);
    EXPECT_TRUE(accept->isEnabled());
    QTest::mouseClick(agree, Qt::LeftButton);
    EXPECT_FALSE(accept->isEnabled());
    // Space toggles the box just like a click, so keyboard consent is gated the same way.
    QTest::keyClick(agree, Qt::Key_Space);
    EXPECT_TRUE(accept->isEnabled());

    QTest::mouseClick(accept, Qt::LeftButton);
    // Acceptance is deferred until after destruction, so no count appears yet.
    EXPECT_EQ(accepted, 0) << "callbacks wait for the dialog to be destroyed";
    wait_until_gone();
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(declined, 0);
}

TEST_F(TermsDialogTest, DecliningOrClosingInConsentModeCallsOnDeclineOnce) {
    const std::vector<std::pair<const char*, std::function<void(TermsDialog*)>>> cases = {
        {"decline button",
         [](TermsDialog* d) { QTest::mouseClick(named<QPushButton>(d, "decline_button"), Qt::LeftButton); }},
        {"decline with the box ticked",
         [](TermsDialog* d) {
             QTest::mouseClick(named<QCheckBox>(d, "agree_checkbox"), Qt::LeftButton);
             QTest::mouseClick(named<QPushButton>(d, "decline_button"), Qt::LeftButton);
         }},
        {"window close control", [](TermsDialog* d) { d->close(); }},
        {"Escape",
         [](TermsDialog* d) { QTest::keyClick(named<QCheckBox>(d, "agree_checkbox"), Qt::Key_Escape); }},
        {"close twice",
         [](TermsDialog* d) {
             // Closing a second time must not produce a second decline.
             d->close_dialog();
             d->close();
         }},
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        // The counters are reset so each case is judged on its own single decline.
        accepted = 0;
        declined = 0;
        open(true);
        act(dialog);
        wait_until_gone();
        EXPECT_EQ(declined, 1);
        EXPECT_EQ(accepted, 0);
    }
}

TEST_F(TermsDialogTest, ViewingModeClosesWithoutCallingAnything) {
    const std::vector<std::pair<const char*, std::function<void(TermsDialog*)>>> cases = {
        {"close button",
         [](TermsDialog* d) { QTest::mouseClick(named<QPushButton>(d, "close_button"), Qt::LeftButton); }},
        {"Return on the close button",
         [](TermsDialog* d) { QTest::keyClick(named<QPushButton>(d, "close_button"), Qt::Key_Return); }},
        {"window close control", [](TermsDialog* d) { d->close(); }},
        {"Escape",
         [](TermsDialog* d) { QTest::keyClick(named<QPushButton>(d, "close_button"), Qt::Key_Escape); }},
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        open(false);
        // Viewing mode creates neither the checkbox nor the accept button.
        EXPECT_EQ(named<QCheckBox>(dialog, "agree_checkbox"), nullptr);
        EXPECT_EQ(named<QPushButton>(dialog, "accept_button"), nullptr);
        EXPECT_EQ(named<QPushButton>(dialog, "close_button")->text(), QStringLiteral("Close"));
        act(dialog);
        wait_until_gone();
        EXPECT_EQ(accepted, 0);
        EXPECT_EQ(declined, 0);
    }
}

TEST_F(TermsDialogTest, ShowsTheLoadersTextReadOnlyUnderTheHeading) {
    open(true);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Terms of Use"));
    auto* heading = named<QLabel>(dialog, "heading_label");
    EXPECT_EQ(heading->text(), QStringLiteral("Welcome to Vantri Data Tool"));
    EXPECT_TRUE(heading->font().bold());
    // The heading must be bold and larger than the dialog's base font.
    EXPECT_GT(heading->font().pointSizeF(), dialog->font().pointSizeF());
    EXPECT_EQ(named<QLabel>(dialog, "detail_label")->text(),
              QStringLiteral("App version: 1.0.1\nTerms consent version: 2026-08-07"));
    EXPECT_GT(named<QLabel>(dialog, "detail_label")->y(), heading->y());

    auto* view = named<QPlainTextEdit>(dialog, "text_view");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->toPlainText().toStdString(), sample_terms());
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(view->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The scroll bar is always shown, even for short text.
    EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(named<QCheckBox>(dialog, "agree_checkbox")->text(),
              QStringLiteral("I have reviewed and agree to the Terms of Use."));

    // Decline on the left, accept on the right, under the text.
    auto* decline = named<QPushButton>(dialog, "decline_button");
    auto* accept = named<QPushButton>(dialog, "accept_button");
    EXPECT_EQ(decline->text(), QStringLiteral("Exit without agreeing"));
    EXPECT_EQ(accept->text(), QStringLiteral("Agree and start"));
    // A 16-pixel margin on both sides; QRect::right() is inclusive, hence width − 16 − 1.
    EXPECT_EQ(decline->geometry().left(), 16);
    EXPECT_EQ(accept->geometry().right(), dialog->width() - 16 - 1);
    EXPECT_GT(decline->y(), view->geometry().bottom());
}

TEST_F(TermsDialogTest, LeavesOutTheDetailLineWhenThereIsNone) {
    TermsDialogTexts texts = english_texts(sample_terms);
    // An empty detail text removes the label entirely rather than showing a blank line.
    texts.detail_text.clear();
    open(false, texts);
    EXPECT_EQ(named<QLabel>(dialog, "detail_label"), nullptr);
}

TEST_F(TermsDialogTest, ShowsTheLoadErrorTextWhenTheLoaderFails) {
    const std::vector<std::pair<const char*, std::function<std::string()>>> loaders = {
        {"file access",
         []() -> std::string { throw FileAccessError("terms_en.txt: No such file or directory"); }},
        {"other failure", []() -> std::string { throw std::runtime_error("invalid UTF-8"); }},
    };
    for (const auto& [name, loader] : loaders) {
        SCOPED_TRACE(name);
        accepted = 0;
        open(true, english_texts(loader));
        EXPECT_EQ(named<QPlainTextEdit>(dialog, "text_view")->toPlainText(),
                  QStringLiteral("The Terms of Use could not be loaded."));
        // The user can still agree.
        QTest::mouseClick(named<QCheckBox>(dialog, "agree_checkbox"), Qt::LeftButton);
        QTest::mouseClick(named<QPushButton>(dialog, "accept_button"), Qt::LeftButton);
        wait_until_gone();
        EXPECT_EQ(accepted, 1);
    }
}

TEST_F(TermsDialogTest, DefaultsToTheJapaneseTermsAndTexts) {
    // With only the parent and the consent flag, the dialog uses its default Japanese texts and
    // has no callbacks.
    dialog = new TermsDialog(parent.get(), true);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("利用条件"));
    EXPECT_EQ(named<QLabel>(dialog, "heading_label")->text(), QStringLiteral("Vantri Data Tool 利用条件"));
    EXPECT_EQ(named<QCheckBox>(dialog, "agree_checkbox")->text(),
              QStringLiteral("利用条件の内容を確認し、同意します"));
    EXPECT_EQ(named<QPushButton>(dialog, "decline_button")->text(), QStringLiteral("同意せず終了"));
    EXPECT_EQ(named<QPushButton>(dialog, "accept_button")->text(), QStringLiteral("同意して開始"));
    QString expected;
    // The expected body is computed the same way the dialog falls back, so the test passes whether
    // or not the Japanese terms file loads.
    try {
        expected = QString::fromStdString(load_terms_text("ja"));
    } catch (const std::exception&) {
        expected = QStringLiteral("利用条件本文を読み込めませんでした。");
    }
    EXPECT_EQ(named<QPlainTextEdit>(dialog, "text_view")->toPlainText(), expected);

    // Without callbacks, closing simply closes.
    dialog->close();
    wait_until_gone();
}

TEST_F(TermsDialogTest, IsModalWithTheFocusOnTheInitialControl) {
    for (const bool consent : {true, false}) {
        SCOPED_TRACE(consent ? "consent" : "viewing");
        open(consent);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(dialog->size(), QSize(720, 620));
        EXPECT_EQ(dialog->minimumSize(), QSize(560, 440));
        EXPECT_EQ(dialog->windowHandle()->transientParent(), parent->windowHandle());
        // Initial focus goes to the checkbox in consent mode and to the close button in viewing
        // mode.
        QWidget* initial = consent ? static_cast<QWidget*>(named<QCheckBox>(dialog, "agree_checkbox"))
                                   : named<QPushButton>(dialog, "close_button");
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        EXPECT_TRUE(QTest::qWaitFor([initial] { return QApplication::focusWidget() == initial; }));
        delete dialog;
    }
}

TEST_F(TermsDialogTest, FirstStartDialogStandsAloneAndAcceptsOnce) {
    // The parent is hidden so the standalone dialog is the only visible top-level window.
    parent->hide();
    open(true, english_texts(sample_terms), false);
    // With transient false, the dialog has no parent even though one was passed.
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    EXPECT_EQ(visible_top_level<TermsDialog>(), dialog.data());
    EXPECT_EQ(dialog->windowHandle()->transientParent(), nullptr);
    QTest::mouseClick(named<QCheckBox>(dialog, "agree_checkbox"), Qt::LeftButton);
    dialog->accept();
    // A repeated accept and a later close must not call either callback again.
    dialog->accept();
    dialog->close();
    wait_until_gone();
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(declined, 0);
}

TEST_F(TermsDialogTest, AFailingCallbackDoesNotEscapeIntoTheEventLoop) {
    bool called = false;
    // An empty accept callback and a throwing decline callback; close in consent mode triggers the
    // decline.
    dialog = new TermsDialog(parent.get(), true, {}, [&called] {
        called = true;
        throw std::runtime_error("settings not writable");
    });
    dialog->close();
    EXPECT_TRUE(QTest::qWaitFor([&called] { return called; }));
    wait_until_gone();
}

}  // namespace
}  // namespace morvik
