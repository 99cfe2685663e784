#pragma once

#include <functional>
#include <string>

#include <QDialog>
#include <QPointer>
#include <QString>

class QCheckBox;
class QCloseEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace morvik {

// The texts of a TermsDialog; the defaults are the Japanese terms texts.
struct TermsDialogTexts {
    QString dialog_title = QStringLiteral("利用条件");
    QString heading_text = QStringLiteral("Vantri Data Tool 利用条件");
    QString detail_text;  // shown under the heading when not empty
    // Returns the document as UTF-8. If it throws (FileAccessError or any other std::exception),
    // load_error_text is shown instead. Empty: the Japanese terms (load_terms_text("ja")).
    std::function<std::string()> text_loader;
    QString load_error_text = QStringLiteral("利用条件本文を読み込めませんでした。");
    QString close_button_text = QStringLiteral("閉じる");
    QString agree_checkbox_text = QStringLiteral("利用条件の内容を確認し、同意します");
    QString decline_button_text = QStringLiteral("同意せず終了");
    QString accept_button_text = QStringLiteral("同意して開始");
};

// A long read-only text under a heading: the terms with an agreement box (consent mode), or a plain
// viewer with a close button (terms on demand, licence notices).
//
// The constructor builds the dialog and shows it at once, application-modal but without a nested
// event loop: the caller goes on immediately. The dialog deletes itself when it closes; then, once,
// from the event loop and after the dialog has been destroyed:
// - consent mode: on_accept after "accept" (only possible with the box ticked), on_decline after
//   "decline", Escape or the window's close control;
// - viewing mode: nothing is called (on_accept and on_decline are ignored).
// If `parent` is destroyed first, nothing is called. Exceptions thrown by the callbacks are caught
// and dropped. With `transient_parent` false the dialog is a top-level window of its own (no Qt
// parent), for the first start when the main window is still hidden: find it through
// QApplication::topLevelWidgets().
//
// Object names for tests: "heading_label", "detail_label" (only with a detail text), "text_view";
// consent mode: "agree_checkbox", "decline_button", "accept_button"; viewing mode: "close_button".
class TermsDialog : public QDialog {
    Q_OBJECT
public:
    using Texts = TermsDialogTexts;

    TermsDialog(QWidget* parent, bool require_consent, std::function<void()> on_accept = {},
                std::function<void()> on_decline = {}, bool transient_parent = true, Texts texts = {});
    ~TermsDialog() override;

    TermsDialog(const TermsDialog&) = delete;
    TermsDialog& operator=(const TermsDialog&) = delete;

    // Enables the accept button exactly when the agreement box is ticked.
    void update_accept_button();
    // Closes as accepted. In consent mode it does nothing while the box is unticked.
    void accept() override;
    // Closes as declined (consent mode) or simply closes (viewing mode).
    void close_dialog();
    void reject() override;  // Escape: close_dialog

protected:
    void closeEvent(QCloseEvent* event) override;  // the window's close control: close_dialog

private:
    enum class Outcome { none, accepted, declined };

    void _build_ui(const Texts& texts);
    void _present();
    void _finish(Outcome result);

    bool require_consent;
    std::function<void()> on_accept;
    std::function<void()> on_decline;
    QPointer<QWidget> owner;
    bool had_owner = false;
    Outcome outcome = Outcome::none;

    QLabel* heading_label = nullptr;
    QLabel* detail_label = nullptr;
    QPlainTextEdit* text_view = nullptr;
    QCheckBox* agree_checkbox = nullptr;
    QPushButton* decline_button = nullptr;
    QPushButton* accept_button = nullptr;
    QPushButton* close_button = nullptr;
};

}  // namespace morvik
