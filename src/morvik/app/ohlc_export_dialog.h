#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "morvik/models.h"

class QButtonGroup;
class QPushButton;
class QRadioButton;
class QLabel;

namespace morvik {

// Asks how to save bars that hold invalid OHLC rows. Shown modally without blocking; the answer
// (an option key, or absent on cancel) reaches the callback after the dialog has closed.
class OhlcExportDialog : public QDialog {
    Q_OBJECT
public:
    using Callback = std::function<void(const PreparedDownload&, const std::optional<std::string>&)>;

    OhlcExportDialog(QWidget* parent, PreparedDownload prepared, std::string locale, Callback callback);

    // The option currently selected ("drop_invalid" or "latest_contiguous").
    [[nodiscard]] std::string option_var() const;

    void accept() override;
    void cancel();
    void reject() override;  // the window-manager close control and Escape cancel

private:
    QString _t(const char* key) const;
};

}  // namespace morvik
