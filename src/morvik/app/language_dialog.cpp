#include "morvik/app/language_dialog.h"

#include "morvik/app/modal_presentation.h"

#include <exception>
#include <utility>

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "morvik/i18n.h"

namespace morvik {
namespace {

inline constexpr int DIALOG_WIDTH = 420;
inline constexpr int DIALOG_HEIGHT = 200;
inline constexpr int DIALOG_MIN_WIDTH = 360;
inline constexpr int DIALOG_MIN_HEIGHT = 180;
inline constexpr int CONTENT_PADDING = 18;

// The dialog's own texts are bilingual, so they come from the Japanese catalog whatever the
// interface language is.
QString bilingual_text(const char* key) { return QString::fromStdString(translate(key, DEFAULT_LOCALE)); }

}  // namespace

LanguageDialog::LanguageDialog(QWidget* parent, const std::string& initial_locale, Callback result_callback,
                               bool transient)
    // A Qt parent always makes the window transient, so a free-standing dialog has none.
    : QDialog(transient ? parent : nullptr),
      callback(std::move(result_callback)),
      owner(parent),
      had_owner(parent != nullptr) {
    // Closing is reported through the callback, never by quitting the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    if (!transient && parent != nullptr) {
        // Without a Qt parent nothing else would remove the dialog along with its window.
        connect(parent, &QObject::destroyed, this, &QObject::deleteLater);
    }

    setWindowTitle(bilingual_text("language.dialog_title"));
    resize(DIALOG_WIDTH, DIALOG_HEIGHT);
    setMinimumSize(DIALOG_MIN_WIDTH, DIALOG_MIN_HEIGHT);
    _build_ui(normalize_locale(initial_locale));
    _present();
}

LanguageDialog::~LanguageDialog() {
    if (!closing || !callback) {
        return;
    }
    post_dialog_callback(
        owner, had_owner, [call = std::move(callback), code = std::move(chosen_locale)] { call(code); },
        "Language dialog");
}

std::string LanguageDialog::locale_var() const { return en_radio->isChecked() ? "en" : "ja"; }

void LanguageDialog::accept() { _finish(locale_var()); }

void LanguageDialog::close_dialog() { _finish(std::nullopt); }

void LanguageDialog::reject() { close_dialog(); }

void LanguageDialog::closeEvent(QCloseEvent* event) {
    event->accept();
    close_dialog();
}

void LanguageDialog::_build_ui(const std::string& initial_locale) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(CONTENT_PADDING, CONTENT_PADDING, CONTENT_PADDING, CONTENT_PADDING);
    layout->setSpacing(0);

    description_label = new QLabel(bilingual_text("language.description"));
    description_label->setObjectName(QStringLiteral("description_label"));
    description_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(description_label, 0, Qt::AlignLeft);

    auto* choices = new QButtonGroup(this);
    layout->addSpacing(14);
    ja_radio = new QRadioButton(QStringLiteral("日本語"));
    ja_radio->setObjectName(QStringLiteral("ja_radio"));
    choices->addButton(ja_radio);
    layout->addWidget(ja_radio, 0, Qt::AlignLeft);
    layout->addSpacing(4);
    en_radio = new QRadioButton(QStringLiteral("English"));
    en_radio->setObjectName(QStringLiteral("en_radio"));
    choices->addButton(en_radio);
    layout->addWidget(en_radio, 0, Qt::AlignLeft);
    (initial_locale == "en" ? en_radio : ja_radio)->setChecked(true);

    layout->addSpacing(18);
    continue_button = new QPushButton(bilingual_text("language.continue"));
    continue_button->setObjectName(QStringLiteral("continue_button"));
    continue_button->setDefault(true);
    layout->addWidget(continue_button, 0, Qt::AlignRight);
    layout->addStretch(1);

    connect(continue_button, &QPushButton::clicked, this, &LanguageDialog::accept);

    // Return accepts wherever the focus is, radio choices included: a window shortcut is seen
    // before the focused control gets the key.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &LanguageDialog::accept);
    }
}

void LanguageDialog::_present() { present_modally(this, continue_button); }

void LanguageDialog::_finish(std::optional<std::string> code) {
    if (closing) {
        return;
    }
    closing = true;
    chosen_locale = std::move(code);
    // Hiding ends the application-modal state at once; the callback follows the destruction.
    hide();
    deleteLater();
}

}  // namespace morvik
