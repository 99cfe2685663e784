#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QDialog>
#include <QPointer>

class QCloseEvent;
class QLabel;
class QPushButton;
class QRadioButton;

namespace morvik {

// Two choices, 日本語 and English, with bilingual texts.
//
// The constructor builds the dialog and shows it at once, application-modal but without a nested
// event loop: the caller goes on immediately. The dialog deletes itself when it closes; the callback
// runs once, from the event loop, after the dialog has been destroyed, with "ja" or "en" (Continue or
// Return), or absent when the user closed the dialog (close control or Escape). If `parent` is
// destroyed first, the callback is not called. Exceptions thrown by the callback are caught and
// dropped.
//
// With `transient` false the dialog is a top-level window of its own (no Qt parent), for the first
// start when the main window is still hidden: find it through QApplication::topLevelWidgets().
//
// Object names for tests: "description_label", "ja_radio", "en_radio", "continue_button".
class LanguageDialog : public QDialog {
    Q_OBJECT
public:
    using Callback = std::function<void(const std::optional<std::string>&)>;

    // `initial_locale` pre-selects its choice; anything but "ja" or "en" pre-selects "ja".
    LanguageDialog(QWidget* parent, const std::string& initial_locale, Callback callback,
                   bool transient = true);
    ~LanguageDialog() override;

    LanguageDialog(const LanguageDialog&) = delete;
    LanguageDialog& operator=(const LanguageDialog&) = delete;

    // The code currently selected, "ja" or "en".
    [[nodiscard]] std::string locale_var() const;

    // Continue: closes with the selected code. Later calls (and close_dialog after it) do nothing.
    void accept() override;
    // Closes with absent.
    void close_dialog();
    void reject() override;  // Escape: close_dialog

protected:
    void closeEvent(QCloseEvent* event) override;  // the window's close control: close_dialog

private:
    void _build_ui(const std::string& initial_locale);
    void _present();
    void _finish(std::optional<std::string> code);

    Callback callback;
    QPointer<QWidget> owner;
    bool had_owner = false;
    bool closing = false;
    std::optional<std::string> chosen_locale;

    QLabel* description_label = nullptr;
    QRadioButton* ja_radio = nullptr;
    QRadioButton* en_radio = nullptr;
    QPushButton* continue_button = nullptr;
};

}  // namespace morvik
