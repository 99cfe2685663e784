#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QDialog>
#include <QPointer>

#include "morvik/models.h"

class QCloseEvent;
class QLabel;
class QPushButton;
class QRadioButton;

namespace morvik {

// Asks how to save bars that hold invalid OHLC rows: drop only the invalid rows, or keep only the
// latest contiguous valid run.
//
// The constructor builds the dialog and shows it at once, application-modal but without a nested
// event loop: the caller goes on immediately. The dialog deletes itself when it closes; the callback
// runs once, from the event loop, after the dialog has been destroyed, with the prepared download
// and the chosen option key ("drop_invalid" or "latest_contiguous"), or absent when the user
// cancelled (Cancel, Escape or the window's close control). If `parent` is destroyed first, the
// callback is not called. Exceptions thrown by the callback are caught and dropped.
//
// Object names for tests: "detected_label", "drop_invalid_radio", "drop_invalid_note_label",
// "latest_radio", "latest_note_label" (only when a latest run exists), "cancel_button",
// "save_button".
class OhlcExportDialog : public QDialog {
    Q_OBJECT
public:
    using Callback = std::function<void(const PreparedDownload&, const std::optional<std::string>&)>;

    // `locale` is "ja" or "en" (anything else reads as "ja"). Always transient over `parent`.
    OhlcExportDialog(QWidget* parent, PreparedDownload prepared, std::string locale, Callback callback);
    ~OhlcExportDialog() override;

    OhlcExportDialog(const OhlcExportDialog&) = delete;
    OhlcExportDialog& operator=(const OhlcExportDialog&) = delete;

    // The option currently selected ("drop_invalid" or "latest_contiguous").
    [[nodiscard]] std::string option_var() const;

    // Save: closes with the selected option. Later calls (and cancel after it) do nothing.
    void accept() override;
    // Closes with absent.
    void cancel();
    void reject() override;  // Escape: cancel

protected:
    void closeEvent(QCloseEvent* event) override;  // the window's close control: cancel

private:
    [[nodiscard]] QString _t(const char* key) const;
    void _build_ui(const std::string& initial_option);
    void _present();
    void _finish(std::optional<std::string> option);

    PreparedDownload prepared;
    std::string ui_locale;
    Callback callback;
    QPointer<QWidget> owner;
    bool had_owner = false;
    bool closing = false;
    std::optional<std::string> chosen_option;

    QLabel* detected_label = nullptr;
    QRadioButton* drop_invalid_radio = nullptr;
    QLabel* drop_invalid_note_label = nullptr;
    QRadioButton* latest_radio = nullptr;
    QLabel* latest_note_label = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* save_button = nullptr;
};

}  // namespace morvik
