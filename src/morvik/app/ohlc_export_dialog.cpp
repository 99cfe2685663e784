/*
 * Asks the user how to save a download whose bars contain invalid OHLC rows, and reports the
 * answer later through a callback. The constructor picks the initial option, builds the widgets
 * and presents the dialog. Save, Cancel, Escape and the close control all lead to _finish, which
 * records the choice, hides the dialog and schedules its deletion. The destructor then posts the
 * callback with the prepared download and the chosen option, so the callback runs only after the
 * object is gone. The closing flag makes the first finish win and decides whether the destructor
 * reports at all.
 */
#include "morvik/app/ohlc_export_dialog.h"

#include "morvik/app/modal_presentation.h"
#include "morvik/app/wrapped_label.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "morvik/i18n.h"

namespace morvik {
namespace {

inline constexpr int DIALOG_WIDTH = 680;
inline constexpr int DIALOG_HEIGHT = 320;
inline constexpr int DIALOG_MIN_WIDTH = 580;
inline constexpr int DIALOG_MIN_HEIGHT = 300;
inline constexpr int CONTENT_PADDING = 18;
inline constexpr int TEXT_WRAP_WIDTH = 620;
inline constexpr int NOTE_INDENT = 24;

inline constexpr char OPTION_DROP_INVALID[] = "drop_invalid";
inline constexpr char OPTION_LATEST_CONTIGUOUS[] = "latest_contiguous";

// Counts are passed to translate as signed 64-bit numbers.
std::int64_t as_count(std::size_t value) { return static_cast<std::int64_t>(value); }

}  // namespace

OhlcExportDialog::OhlcExportDialog(QWidget* parent, PreparedDownload prepared_download,
                                   std::string locale_code, Callback result_callback)
    : QDialog(parent),
      prepared(std::move(prepared_download)),
      ui_locale(normalize_locale(locale_code)),
      callback(std::move(result_callback)),
      owner(parent),
      had_owner(parent != nullptr) {
    // Closing is reported through the callback, never by quitting the application.
    setAttribute(Qt::WA_QuitOnClose, false);

    const OhlcExportOptions& options = prepared.ohlc_options;
    // The latest run can be empty (last row invalid) even when it is the recommendation.
    const bool latest_available = options.latest_range_count > 0;
    // Falls back to dropping invalid rows when the latest run is recommended but empty. For
    // example, a recommended "latest_contiguous" with latest_range_count 0 gives "drop_invalid",
    // so the preselected radio is never the disabled one.
    const std::string initial_option =
        options.recommended_option == OPTION_LATEST_CONTIGUOUS && latest_available ? OPTION_LATEST_CONTIGUOUS
                                                                                   : OPTION_DROP_INVALID;

    setWindowTitle(_t("ohlc.dialog_title"));
    resize(DIALOG_WIDTH, DIALOG_HEIGHT);
    setMinimumSize(DIALOG_MIN_WIDTH, DIALOG_MIN_HEIGHT);
    _build_ui(initial_option);
    _present();
}

OhlcExportDialog::~OhlcExportDialog() {
    // Nothing is reported when the dialog is destroyed without passing through _finish (for
    // example, when it is deleted along with its parent), or when no callback was given.
    if (!closing || !callback) {
        return;
    }
    // The callback, download and choice are moved into the posted closure because these members
    // die with this object before the closure runs. owner and had_owner let post_dialog_callback
    // tell whether a parent existed and whether it still lives, since a QPointer becomes null once
    // its widget is destroyed.
    post_dialog_callback(
        owner, had_owner,
        [call = std::move(callback), download = std::move(prepared), option = std::move(chosen_option)] {
            call(download, option);
        },
        "Invalid OHLC dialog");
}

std::string OhlcExportDialog::option_var() const {
    // The enabled check keeps a disabled latest button from ever yielding the latest option; every
    // other state reads as dropping invalid rows.
    if (latest_radio != nullptr && latest_radio->isEnabled() && latest_radio->isChecked()) {
        return OPTION_LATEST_CONTIGUOUS;
    }
    return OPTION_DROP_INVALID;
}

void OhlcExportDialog::accept() { _finish(option_var()); }

void OhlcExportDialog::cancel() { _finish(std::nullopt); }

void OhlcExportDialog::reject() { cancel(); }

void OhlcExportDialog::closeEvent(QCloseEvent* event) {
    // Accepting the event lets the window close; cancel then marks the dialog as closing, so a
    // later Save or cancel is ignored.
    event->accept();
    cancel();
}

QString OhlcExportDialog::_t(const char* key) const {
    return QString::fromStdString(translate(key, ui_locale));
}

void OhlcExportDialog::_build_ui(const std::string& initial_option) {
    const OhlcExportOptions& options = prepared.ohlc_options;
    const bool latest_available = options.latest_range_count > 0;
    // The share of invalid rows is 0.0 when nothing was fetched, so the division never runs on
    // zero. For example, 5 invalid rows out of 200 fetched gives 0.025.
    const double invalid_rate = options.fetched_count == 0 ? 0.0
                                                           : static_cast<double>(options.invalid_count) /
                                                                 static_cast<double>(options.fetched_count);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(CONTENT_PADDING, CONTENT_PADDING, CONTENT_PADDING, CONTENT_PADDING);
    layout->setSpacing(0);

    // The message names the option that is actually preselected, which can differ from
    // options.recommended_option when the latest run is empty.
    const std::string recommended = translate("ohlc.option." + initial_option, ui_locale);
    detected_label =
        new WrappedLabel(QString::fromStdString(translate("ohlc.detected", ui_locale,
                                                          {{"fetched_count", as_count(options.fetched_count)},
                                                           {"invalid_count", as_count(options.invalid_count)},
                                                           {"invalid_rate", invalid_rate},
                                                           {"recommended", recommended}})),
                         TEXT_WRAP_WIDTH, 0);
    detected_label->setObjectName(QStringLiteral("detected_label"));
    layout->addWidget(detected_label, 0, Qt::AlignLeft);

    auto* option_group = new QButtonGroup(this);

    layout->addSpacing(16);
    drop_invalid_radio = new QRadioButton(QString::fromStdString(
        translate("ohlc.drop_invalid", ui_locale, {{"row_count", as_count(options.drop_invalid_count)}})));
    drop_invalid_radio->setObjectName(QStringLiteral("drop_invalid_radio"));
    option_group->addButton(drop_invalid_radio);
    layout->addWidget(drop_invalid_radio, 0, Qt::AlignLeft);
    layout->addSpacing(2);

    drop_invalid_note_label = new WrappedLabel(_t("ohlc.drop_invalid_note"), TEXT_WRAP_WIDTH, NOTE_INDENT);
    drop_invalid_note_label->setObjectName(QStringLiteral("drop_invalid_note_label"));
    layout->addWidget(drop_invalid_note_label, 0, Qt::AlignLeft);

    layout->addSpacing(14);
    // The latest radio is always created, so option_var and the button group always have it.
    // Without a run it shows the unavailable text and is disabled.
    if (latest_available) {
        latest_radio = new QRadioButton(
            QString::fromStdString(translate("ohlc.latest", ui_locale,
                                             {{"start_date", options.latest_range_start_date.value_or("")},
                                              {"end_date", options.latest_range_end_date.value_or("")},
                                              {"row_count", as_count(options.latest_range_count)}})));
    } else {
        latest_radio = new QRadioButton(_t("ohlc.latest_unavailable"));
        latest_radio->setEnabled(false);
    }
    latest_radio->setObjectName(QStringLiteral("latest_radio"));
    option_group->addButton(latest_radio);
    layout->addWidget(latest_radio, 0, Qt::AlignLeft);
    layout->addSpacing(2);

    if (latest_available) {
        latest_note_label = new WrappedLabel(_t("ohlc.latest_note"), TEXT_WRAP_WIDTH, NOTE_INDENT);
        latest_note_label->setObjectName(QStringLiteral("latest_note_label"));
        layout->addWidget(latest_note_label, 0, Qt::AlignLeft);
    }

    // initial_option is the latest option only when a run exists, so the checked button is always
    // an enabled one.
    if (initial_option == OPTION_LATEST_CONTIGUOUS) {
        latest_radio->setChecked(true);
    } else {
        drop_invalid_radio->setChecked(true);
    }

    layout->addSpacing(22);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch(1);
    cancel_button = new QPushButton(_t("ohlc.cancel"));
    cancel_button->setObjectName(QStringLiteral("cancel_button"));
    buttons->addWidget(cancel_button);
    buttons->addSpacing(8);
    save_button = new QPushButton(_t("ohlc.save"));
    save_button->setObjectName(QStringLiteral("save_button"));
    // As the default button, Save is pressed by Enter.
    save_button->setDefault(true);
    buttons->addWidget(save_button);
    layout->addLayout(buttons);
    // Extra height stays empty below the buttons.
    layout->addStretch(1);

    connect(cancel_button, &QPushButton::clicked, this, &OhlcExportDialog::cancel);
    connect(save_button, &QPushButton::clicked, this, &OhlcExportDialog::accept);
}

void OhlcExportDialog::_present() { present_modally(this, save_button); }

// Only the first finish counts, and the flag set here is also what tells the destructor to report.
void OhlcExportDialog::_finish(std::optional<std::string> option) {
    if (closing) {
        return;
    }
    closing = true;
    chosen_option = std::move(option);
    // Hiding ends the application-modal state at once; the callback follows the destruction.
    hide();
    // Deletion is deferred to the event loop so that a button's clicked signal can return before
    // the dialog and its child buttons are destroyed.
    deleteLater();
}

}  // namespace morvik
