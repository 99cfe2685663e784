#pragma once

#include <functional>
#include <string>

#include <QDialog>
#include <QString>

namespace morvik {

// A long read-only text under a heading: the terms with a consent box, or a plain viewer.
// Outcomes reach the callbacks after the dialog has closed.
class TermsDialog : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString dialog_title = QStringLiteral("利用条件");
        QString heading_text = QStringLiteral("Vantri Data Tool 利用条件");
        QString detail_text;
        // Returns the document; a FileAccessError (or any other failure) shows load_error_text instead.
        std::function<std::string()> text_loader;  // empty: the Japanese terms
        QString load_error_text = QStringLiteral("利用条件本文を読み込めませんでした。");
        QString close_button_text = QStringLiteral("閉じる");
        QString agree_checkbox_text = QStringLiteral("利用条件の内容を確認し、同意します");
        QString decline_button_text = QStringLiteral("同意せず終了");
        QString accept_button_text = QStringLiteral("同意して開始");
    };

    TermsDialog(QWidget* parent, bool require_consent, std::function<void()> on_accept,
                std::function<void()> on_decline, bool transient_parent, Texts texts);

    void update_accept_button();
    void accept() override;
    void close_dialog();
    void reject() override;  // the close control: as close_dialog
};

}  // namespace morvik
