#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QDialog>

namespace morvik {

// Two choices, 日本語 and English. The chosen code, or absent when the user closed the dialog,
// reaches the callback after the dialog has closed.
class LanguageDialog : public QDialog {
    Q_OBJECT
public:
    using Callback = std::function<void(const std::optional<std::string>&)>;

    LanguageDialog(QWidget* parent, const std::string& initial_locale, Callback callback, bool transient = true);

    [[nodiscard]] std::string locale_var() const;

    void accept() override;
    void reject() override;  // the close control: absent
};

}  // namespace morvik
