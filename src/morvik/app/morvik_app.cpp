/*
 * Runs the main window of a desktop tool that downloads market price data for one symbol to a
 * folder, and drives its start-up and the process's lifetime. The constructor loads settings and
 * either builds the form at once or waits for the language dialog, then for terms consent, before
 * the window shows. A download is checked on the GUI thread, then run by one detached worker
 * thread that posts a single message to a shared result queue. A single-shot timer on the GUI
 * thread polls that queue: the message either opens the invalid-OHLC dialog or ends as a saved
 * result or a failure. main runs the event loop until the window is destroyed, and skips exit
 * handlers if a worker is still alive.
 */
#include "morvik/app/morvik_app.h"

#include "morvik/app/button_text.h"

#include "morvik/app/wrapped_label.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "morvik/app/language_dialog.h"
#include "morvik/app/ohlc_export_dialog.h"
#include "morvik/app/terms_dialog.h"
#include "morvik/assets.h"
#include "morvik/downloader.h"
#include "morvik/licenses.h"
#include "morvik/symbols.h"
#include "morvik/terms.h"
#include "morvik/version.h"

namespace morvik {

namespace {

// The status text wraps at this width, or earlier in a narrower window.
constexpr int STATUS_WRAP_WIDTH = 390;

// Raised in start_download just before a worker thread is created and lowered when that worker's
// body ends, or at once if the thread could not be created; main reads it to choose how to exit.
std::atomic<int> running_workers{0};

// Counts a worker from just before its thread starts until its body has ended, however it ends.
class WorkerCount {
public:
    WorkerCount() = default;
    // The constructor does nothing: the matching increment happens in start_download before the
    // thread exists, so the count never misses a worker that is starting.
    ~WorkerCount() { running_workers.fetch_sub(1); }
    WorkerCount(const WorkerCount&) = delete;
    WorkerCount& operator=(const WorkerCount&) = delete;
};

QString to_qstring(std::string_view text) {
    // The size is passed explicitly because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Converts through UTF-16, so non-ASCII characters in a path are kept rather than sent through a
// narrow encoding.
QString path_text(const std::filesystem::path& path) { return QString::fromStdU16String(path.u16string()); }

std::filesystem::path text_path(const QString& text) { return {text.toStdU16String()}; }

// The folder as the platform spells it: repeated separators and "." steps dropped, no trailing
// separator, native separators, and "." for an empty field (the working directory).
std::filesystem::path normalised_folder(const QString& text) {
    std::filesystem::path result;
    // Iterating a path collapses repeated separators and yields "." steps and an empty last
    // element for a trailing separator; for example "out//csv/./" gives "out", "csv", "." and "",
    // and only "out/csv" is kept.
    for (const auto& part : text_path(text)) {
        if (part.empty() || part == ".") {
            continue;
        }
        result /= part;
    }
    // An empty field, or one made only of "." steps, becomes the working directory.
    if (result.empty()) {
        result = ".";
    }
    return result.make_preferred();
}

std::int64_t as_count(std::size_t value) { return static_cast<std::int64_t>(value); }

// Wraps the content of one grid cell so that it carries its own padding.
QHBoxLayout* padded_cell(int top, int bottom) {
    // The caller takes over the layout by adding it to the grid, which then owns it.
    auto* cell = new QHBoxLayout;
    cell->setContentsMargins(0, top, 0, bottom);
    cell->setSpacing(0);
    return cell;
}

// Shows a dialog that did not show itself; modality and focus are the dialog's own business.
void present(QWidget* dialog) {
    // Checking visibility first means a dialog that already showed itself in its constructor is
    // not shown a second time.
    if (!dialog->isVisible()) {
        dialog->show();
    }
}

// Quits the event loop right after the watched window is first shown (start-up timing).
class ExitWhenShown : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // fired_ limits this to the first Show; quit is posted with a zero delay so the show
        // finishes before the event loop ends.
        if (event->type() == QEvent::Show && !fired_) {
            fired_ = true;
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        // The event is passed on, so watching it never stops the window from being shown.
        return QObject::eventFilter(watched, event);
    }

private:
    bool fired_ = false;
};

}  // namespace

MainWindowSizes main_window_sizes(std::string_view code) {
    // Any code that does not normalise to "en" gets the Japanese sizes.
    return normalize_locale(std::string(code)) == "en" ? MAIN_WINDOW_SIZES_EN : MAIN_WINDOW_SIZES_JA;
}

// A snapshot only: a worker may finish just after it is read.
int running_download_workers() { return running_workers.load(); }

// Sets up settings, locale and the poll timer first, then either defers to the language dialog or
// builds the form and continues start-up.
MorvikApp::MorvikApp(Services services_in, std::optional<std::string> explicit_locale)
    : services(std::move(services_in)), result_queue(std::make_shared<ResultQueue>()) {
    // Closing the window destroys it, and main quits the program when that happens.
    setAttribute(Qt::WA_DeleteOnClose);
    _install_window_icon();
    // The window stays hidden until _continue_startup or accept_initial_terms shows it.
    hide();
    settings = load_settings(services.settings_file);
    const auto selected = startup_locale(explicit_locale, settings);
    // With no language chosen yet, the default stands in for _t until _initialize_main_ui replaces
    // it with the user's choice.
    locale = selected.value_or(std::string(DEFAULT_LOCALE));

    poll_timer = new QTimer(this);
    // Single-shot so that _poll_result restarts it only while the queue is empty; polling stops by
    // itself once a result has been taken, and two polls never overlap.
    poll_timer->setSingleShot(true);
    poll_timer->setInterval(RESULT_POLL_INTERVAL_MS);
    connect(poll_timer, &QTimer::timeout, this, [this] { _poll_result(); });

    // The dialog opens from the event loop after the constructor has returned; the form is not
    // built until the dialog answers.
    if (!selected) {
        QTimer::singleShot(0, this, [this] { show_initial_language_selection(); });
        return;
    }
    _initialize_main_ui(*selected);
    _continue_startup();
}

MorvikApp::~MorvikApp() = default;

QString MorvikApp::_t(std::string_view key, const TemplateValues& values) const {
    // Always translates in the current locale, so texts built before and after a language change
    // can differ.
    return to_qstring(translate(key, locale, values));
}

// Any failure leaves the program running without an icon.
void MorvikApp::_install_window_icon() {
    try {
        // Naming the format skips probing every image plugin, which costs start-up time.
        QImageReader reader(path_text(bundled_asset_path(WINDOW_ICON_ASSET_PATH, services.asset_base)),
                            "png");
        const QImage image = reader.read();
        // A missing or unreadable file gives a null image and is skipped quietly.
        if (image.isNull()) {
            return;
        }
        // Sets the icon on this window and on the application, so dialogs opened later can pick it
        // up as well.
        _window_icon = QIcon(QPixmap::fromImage(image));
        setWindowIcon(*_window_icon);
        QApplication::setWindowIcon(*_window_icon);
    } catch (...) {
        // The program runs without an icon.
        _window_icon.reset();
    }
}

// Sets the locale on every call but builds the form once only; a later call does not retranslate
// texts already on screen.
void MorvikApp::_initialize_main_ui(const std::string& code) {
    locale = normalize_locale(code);
    if (ui_built) {
        return;
    }
    ui_built = true;
    setWindowTitle(_t("app.title", {{"version", std::string(APP_VERSION)}}));
    const auto sizes = main_window_sizes(locale);
    resize(sizes.initial.width, sizes.initial.height);
    setMinimumSize(sizes.minimum.width, sizes.minimum.height);
    _build_ui();
    update_presets();
}

// When consent is still needed, the terms dialog opens from the event loop and the window stays
// hidden until accept_initial_terms.
void MorvikApp::_continue_startup() {
    if (needs_terms_consent(settings)) {
        QTimer::singleShot(0, this, [this] { show_initial_terms(); });
        return;
    }
    show();
}

// Lays out a grid with captions in column 0 and fields in column 1, which takes all extra width;
// rows 0 to 10 are filled in order, and row 11 absorbs spare height.
void MorvikApp::_build_ui() {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(18, 18, 18, 18);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(1, 1);

    // Each caption gets its translation key as its object name, so it can be found by name.
    const auto add_label = [&](int row, std::string_view key) {
        auto* cell = padded_cell(6, 6);
        auto* label = new QLabel(_t(key));
        label->setObjectName(to_qstring(key));
        cell->addWidget(label, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addLayout(cell, row, 0);
    };

    // Row 0: the market choices, left to right at their natural width.
    add_label(0, "market_type");
    auto* markets = padded_cell(6, 6);
    auto* market_group = new QButtonGroup(this);
    // Each button's id in the group and its slot in market_radios both equal its index in MARKETS,
    // which market_var relies on.
    for (std::size_t i = 0; i < MARKETS.size(); ++i) {
        const std::string key(MARKETS[i]);
        auto* radio = new QRadioButton(button_text(_t("market." + key)));
        radio->setObjectName(to_qstring("market_" + key));
        market_group->addButton(radio, static_cast<int>(i));
        markets->addWidget(radio);
        markets->addSpacing(14);
        market_radios[i] = radio;
        // clicked fires only on user clicks, so the setChecked call below does not trigger it;
        // _initialize_main_ui fills the preset list after the build instead.
        connect(radio, &QRadioButton::clicked, this, [this] { update_presets(); });
    }
    markets->addStretch(1);
    // The first market starts checked, so market_var has a checked button from the start.
    market_radios[0]->setChecked(true);
    grid->addLayout(markets, 0, 1);

    // Row 1: the preset list; only its entries can be picked.
    add_label(1, "preset_label");
    preset_combo = new QComboBox;
    preset_combo->setObjectName("preset_combo");
    preset_combo->setEditable(false);
    // activated fires only when the user picks an entry, so update_presets resetting the index to
    // 0 never fills the fields.
    connect(preset_combo, &QComboBox::activated, this, [this](int) { apply_preset(); });
    auto* preset_cell = padded_cell(6, 6);
    preset_cell->addWidget(preset_combo, 1);
    grid->addLayout(preset_cell, 1, 1);

    // Places only the caption; the caller puts the entry into its own cell, because rows 5 and 6
    // need extra widgets beside it.
    const auto add_entry = [&](int row, std::string_view label_key, const char* name, const QString& text) {
        add_label(row, label_key);
        auto* entry = new QLineEdit(text);
        entry->setObjectName(name);
        return entry;
    };

    symbol_entry = add_entry(2, "symbol_label", "symbol_entry", {});
    name_entry = add_entry(3, "name_label", "name_entry", {});
    start_date_entry = add_entry(4, "start_date_label", "start_date_entry", to_qstring(DEFAULT_START_DATE));
    // The end date proposed is the day the form was built; it is not refreshed later.
    end_date_entry = add_entry(5, "end_date_label", "end_date_entry",
                               QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // Without a saved folder, the default is "data" under the working directory at the time the
    // form is built.
    std::filesystem::path folder = std::filesystem::current_path() / "data";
    if (const auto found = settings.find("output_dir"); found != settings.end() && found->is_string()) {
        // The saved text is read as UTF-8, which is how start_download writes it, so non-ASCII
        // folder names come back unchanged.
        folder = std::filesystem::path(QString::fromStdString(found->get<std::string>()).toStdU16String());
    }
    output_dir_entry = add_entry(6, "output_dir_label", "output_dir_entry", path_text(folder));

    // Rows 2 to 4 hold nothing but their entry; the end date and folder rows are built separately
    // below.
    for (auto [row, entry] :
         {std::pair{2, symbol_entry}, std::pair{3, name_entry}, std::pair{4, start_date_entry}}) {
        auto* cell = padded_cell(6, 6);
        cell->addWidget(entry, 1);
        grid->addLayout(cell, row, 1);
    }

    auto* end_cell = padded_cell(6, 6);
    end_cell->addWidget(end_date_entry, 1);
    end_cell->addSpacing(8);
    auto* end_hint = new QLabel(_t("end_date_latest"));
    end_hint->setObjectName("end_date_latest");
    end_cell->addWidget(end_hint);
    grid->addLayout(end_cell, 5, 1);

    auto* folder_cell = padded_cell(6, 6);
    folder_cell->addWidget(output_dir_entry, 1);
    folder_cell->addSpacing(8);
    browse_button = new QPushButton(button_text(_t("browse")));
    browse_button->setObjectName("browse_button");
    connect(browse_button, &QPushButton::clicked, this, [this] { choose_output_dir(); });
    folder_cell->addWidget(browse_button);
    grid->addLayout(folder_cell, 6, 1);

    // Row 7: the download button at the right.
    auto* download_cell = padded_cell(18, 8);
    // Its action is start_download, which disables the button until the download's outcome is
    // known.
    download_button = new QPushButton(button_text(_t("download_csv")));
    download_button->setObjectName("download_button");
    connect(download_button, &QPushButton::clicked, this, [this] { start_download(); });
    download_cell->addStretch(1);
    download_cell->addWidget(download_button);
    grid->addLayout(download_cell, 7, 1);

    // Row 8: separator.
    auto* separator_cell = padded_cell(12, 12);
    auto* separator = new QFrame;
    separator->setObjectName("separator");
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator_cell->addWidget(separator, 1);
    // The separator spans both columns.
    grid->addLayout(separator_cell, 8, 0, 1, 2);

    // Row 9: the status text, wrapped, with the busy indicator beside it while a download runs.
    auto* status_caption = new QLabel(_t("status_label"));
    status_caption->setObjectName("status_caption");
    grid->addWidget(status_caption, 9, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* status_cell = padded_cell(0, 0);
    // The label wraps at the set width or at the window's width, whichever is smaller.
    status_label = new WrappedLabel(_t("status.ready"), STATUS_WRAP_WIDTH);
    status_label->setObjectName("status_label");
    status_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text, so error messages and paths are shown as written even if they contain markup
    // characters.
    status_label->setTextFormat(Qt::PlainText);
    status_cell->addWidget(status_label, 1, Qt::AlignTop);
    status_cell->addSpacing(8);
    busy_indicator = new QProgressBar;
    busy_indicator->setObjectName("busy_indicator");
    // A range of 0 to 0 turns the bar into an indeterminate busy animation instead of a
    // percentage.
    busy_indicator->setRange(0, 0);
    busy_indicator->setTextVisible(false);
    busy_indicator->setFixedWidth(80);
    busy_indicator->setVisible(false);
    status_cell->addWidget(busy_indicator, 0, Qt::AlignTop);
    status_cell->addStretch(1);
    grid->addLayout(status_cell, 9, 1);

    // Row 10: footer.
    auto* footer = padded_cell(18, 0);
    auto* version_label = new QLabel(_t("footer.version", {{"version", std::string(APP_VERSION)}}));
    version_label->setObjectName("footer_version");
    footer->addWidget(version_label);
    terms_button = new QPushButton(button_text(_t("terms")));
    terms_button->setObjectName("terms_button");
    licenses_button = new QPushButton(button_text(_t("third_party_licenses")));
    licenses_button->setObjectName("licenses_button");
    language_button = new QPushButton(button_text(_t("language")));
    language_button->setObjectName("language_button");
    for (auto* button : {terms_button, licenses_button, language_button}) {
        footer->addSpacing(12);
        footer->addWidget(button);
    }
    footer->addStretch(1);
    grid->addLayout(footer, 10, 0, 1, 2);
    connect(terms_button, &QPushButton::clicked, this, [this] { show_terms(); });
    connect(licenses_button, &QPushButton::clicked, this, [this] { show_third_party_licenses(); });
    connect(language_button, &QPushButton::clicked, this, [this] { show_language_settings(); });

    // Extra height stays empty below the footer.
    grid->setRowStretch(11, 1);
}

// Returns the key of the first checked button, or the first market if none is checked or the form
// has not been built yet.
std::string MorvikApp::market_var() const {
    for (std::size_t i = 0; i < market_radios.size(); ++i) {
        if (market_radios[i] != nullptr && market_radios[i]->isChecked()) {
            return std::string(MARKETS[i]);
        }
    }
    return std::string(MARKETS[0]);
}

// Does nothing before the form exists; afterwards combo entry 0 is manual entry and entry k is
// current_presets[k-1].
void MorvikApp::update_presets() {
    if (preset_combo == nullptr) {
        return;
    }
    current_presets = presets_for_market(market_var());
    preset_combo->clear();
    preset_combo->addItem(_t("preset.manual"));
    for (const auto& preset : current_presets) {
        preset_combo->addItem(to_qstring(preset.label_for_locale(locale)));
    }
    preset_combo->setCurrentIndex(0);
}

void MorvikApp::apply_preset() {
    if (preset_combo == nullptr) {
        return;
    }
    const int index = preset_combo->currentIndex();
    if (index <= 0) {
        return;
    }
    // The first entry is manual entry, so combo index 2, for example, selects current_presets[1].
    const auto position = static_cast<std::size_t>(index - 1);
    // A combo index outside the list is ignored instead of being read out of range.
    if (position >= current_presets.size()) {
        return;
    }
    symbol_entry->setText(to_qstring(current_presets[position].symbol));
    name_entry->setText(to_qstring(current_presets[position].name));
}

void MorvikApp::choose_output_dir() {
    // Folder choice is an optional service; without it the browse button does nothing.
    if (!services.choose_folder || output_dir_entry == nullptr) {
        return;
    }
    try {
        const auto chosen = services.choose_folder(this, text_path(output_dir_entry->text()));
        // No value or an empty path means the user cancelled, and the field keeps its text.
        if (chosen && !chosen->empty()) {
            output_dir_entry->setText(path_text(std::filesystem::path(*chosen).make_preferred()));
        }
    } catch (const std::exception& error) {
        // A failure in the folder service is reported like a download failure, which also sets the
        // error status.
        _show_failure(QString::fromUtf8(error.what()));
    }
}

void MorvikApp::_set_status(const QString& text) {
    if (status_label != nullptr) {
        status_label->setText(text);
    }
}

void MorvikApp::_set_busy(bool busy) {
    if (busy_indicator != nullptr) {
        busy_indicator->setVisible(busy);
    }
}

// Shared failure path: error status, failure sound, then a message box if that service is present.
void MorvikApp::_show_failure(const QString& text) {
    _set_status(_t("status.error"));
    play_notification_sound(false);
    if (services.show_message) {
        services.show_message(this, MessageKind::Error, _t("download_error.title"), text);
    }
}

void MorvikApp::play_notification_sound(bool success) {
    if (!services.play_sound) {
        return;
    }
    try {
        // Any exception from the sound service is swallowed, so a sound can never break the flow
        // that asked for it.
        services.play_sound(success);
    } catch (...) {
        // A sound that cannot be played is not worth bothering the user with.
        return;
    }
}

void MorvikApp::start_download() {
    // A disabled button means a download is already running; the check is repeated here because
    // this public method can also be called directly.
    if (download_button == nullptr || !download_button->isEnabled()) {
        return;
    }
    try {
        // Only the symbol is required, and only after trimming; a symbol of spaces alone is
        // rejected before anything is saved or started.
        if (trim_white_space(symbol_entry->text().toStdString()).empty()) {
            _set_status(_t("status.error"));
            play_notification_sound(false);
            if (services.show_message) {
                services.show_message(this, MessageKind::Error, _t("download_error.title"),
                                      _t("validation.symbol_required"));
            }
            symbol_entry->setFocus();
            return;
        }

        // From here the button stays disabled until _poll_result, handle_ohlc_export_option or one
        // of the catch blocks below enables it again.
        download_button->setEnabled(false);
        _set_status(_t("status.downloading"));

        // A blank end date is sent as no end date at all; the other fields go as typed.
        const std::string end_date = trim_white_space(end_date_entry->text().toStdString());
        const DownloadRequest request{
            .market = market_var(),
            .symbol = symbol_entry->text().toStdString(),
            .display_name = name_entry->text().toStdString(),
            .start_date = start_date_entry->text().toStdString(),
            .output_dir = normalised_folder(output_dir_entry->text()),
            .end_date = end_date.empty() ? std::nullopt : std::optional<std::string>(end_date),
        };

        // The folder is saved, already normalised, before the worker starts, so a failure here
        // leaves nothing running.
        try {
            settings = update_settings({{"output_dir", path_text(request.output_dir).toStdString()}},
                                       services.settings_file);
        } catch (const std::exception& error) {
            // Nothing has started: say why, and leave the form ready for another try.
            download_button->setEnabled(true);
            _show_failure(QString::fromUtf8(error.what()));
            return;
        }

        // The worker owns copies of everything it uses, so neither a closed window nor a
        // finished test can pull anything from under it; it is never joined.
        running_workers.fetch_add(1);
        try {
            // The thread gets its own copy of the request and of both shared pointers, which keeps
            // the client and the queue alive even after the window is gone.
            std::thread worker(&MorvikApp::_download_worker, request, services.market_data, result_queue);
            worker.detach();
        } catch (...) {
            running_workers.fetch_sub(1);
            // The exception reaches the outer handler, which enables the button again and reports
            // the failure.
            throw;
        }
        _set_busy(true);
        // The first poll comes one interval later; each empty poll restarts the timer.
        poll_timer->start();
    } catch (const std::exception& error) {
        download_button->setEnabled(true);
        _set_busy(false);
        _show_failure(QString::fromUtf8(error.what()));
    }
}

// Produces exactly one message: "ohlc_options" with the prepared data, "success" with the saved
// result, or "error" with a text.
void MorvikApp::_download_worker(const DownloadRequest& request,
                                 std::shared_ptr<const MarketDataClient> client,
                                 std::shared_ptr<ResultQueue> queue) {
    // Declared first so it is destroyed last, after the message has been posted, which keeps the
    // worker counted until the very end of its body.
    const WorkerCount counted;
    ResultMessage message;
    try {
        PreparedDownload prepared = prepare_download(request, client.get());
        // Invalid OHLC rows send the prepared data back so the user can pick how to export them;
        // otherwise the file is saved here on the worker thread.
        if (prepared.ohlc_options.invalid_count > 0) {
            message = ResultMessage{.kind = "ohlc_options", .payload = std::move(prepared)};
        } else {
            message = ResultMessage{.kind = "success", .payload = save_prepared_download(prepared)};
        }
    } catch (const std::exception& error) {
        message = ResultMessage{.kind = "error", .payload = std::string(error.what())};
    } catch (...) {
        // An exception that is not a std::exception has no message of its own, so the generic
        // error text is sent instead.
        message = ResultMessage{.kind = "error", .payload = translate("status.error")};
    }
    try {
        queue->put(std::move(message));
    } catch (...) {
        // Out of memory while posting: nothing left that could tell the window.
        return;
    }
}

// Non-blocking: an empty queue only restarts the timer. Since the button blocks a second download,
// one message is expected per download.
void MorvikApp::_poll_result() {
    try {
        auto message = result_queue->try_get();
        if (!message) {
            poll_timer->start();
            return;
        }
        _set_busy(false);
        // The button stays disabled while the dialog is open and the timer is not restarted; the
        // dialog's answer continues in handle_ohlc_export_option.
        if (message->kind == "ohlc_options") {
            const auto& prepared = std::get<PreparedDownload>(message->payload);
            // The QPointer turns an answer that arrives after the window was destroyed into a
            // no-op.
            QPointer<MorvikApp> self(this);
            auto* dialog = new OhlcExportDialog(
                this, prepared, locale,
                [self](const PreparedDownload& answered, const std::optional<std::string>& option) {
                    if (self) {
                        self->handle_ohlc_export_option(answered, option);
                    }
                });
            present(dialog);
            return;
        }
        // Both the success and the error outcome end the download, so the form is ready again.
        download_button->setEnabled(true);
        if (message->kind == "success") {
            _show_saved_result(std::get<DownloadResult>(message->payload));
        } else {
            _show_failure(QString::fromUtf8(std::get<std::string>(message->payload)));
        }
    } catch (const std::exception& error) {
        download_button->setEnabled(true);
        _show_failure(QString::fromUtf8(error.what()));
    }
}

// Runs on the GUI thread, so the save with the chosen option blocks the window until it has
// finished.
void MorvikApp::handle_ohlc_export_option(const PreparedDownload& prepared,
                                          const std::optional<std::string>& option) {
    if (download_button != nullptr) {
        download_button->setEnabled(true);
    }
    // No option means the dialog was cancelled: nothing is saved and the button is already enabled
    // again.
    if (!option) {
        _set_status(_t("status.cancelled"));
        return;
    }
    try {
        const DownloadResult result = save_prepared_download(prepared, option);
        _show_saved_result(result);
    } catch (const std::exception& error) {
        _show_failure(QString::fromUtf8(error.what()));
    } catch (...) {
        _show_failure(_t("status.error"));
    }
}

// Picks the status text with the invalid-row details only when rows were invalid; a missing source
// row count falls back to the saved row count, for example 250 and 250.
void MorvikApp::_show_saved_result(const DownloadResult& result) {
    const std::string key = result.invalid_ohlc_count > 0 ? "status.saved_ohlc" : "status.saved";
    const std::string option_text = result.invalid_ohlc_option
                                        ? _t("ohlc.option." + *result.invalid_ohlc_option).toStdString()
                                        : std::string();
    QString text =
        _t(key,
           {
               {"path", path_text(std::filesystem::path(result.output_path).make_preferred()).toStdString()},
               {"start_date", result.actual_start_date},
               {"end_date", result.actual_end_date},
               {"row_count", as_count(result.row_count)},
               {"source_row_count", as_count(result.source_row_count.value_or(result.row_count))},
               {"invalid_count", as_count(result.invalid_ohlc_count)},
               {"option", option_text},
           });
    // A note from the save is appended on a new line after the translated status.
    if (!result.note.empty()) {
        text += QLatin1Char('\n') + to_qstring(result.note);
    }
    _set_status(text);
    play_notification_sound(true);
    // Each success clears the symbol and name for the next download; a failure leaves them for
    // another try.
    reset_symbol_fields();
}

void MorvikApp::reset_symbol_fields() {
    if (preset_combo == nullptr) {
        return;
    }
    // Choosing manual entry here does not fire activated, so apply_preset does not run.
    preset_combo->setCurrentIndex(0);
    symbol_entry->clear();
    name_entry->clear();
    symbol_entry->setFocus();
}

// The first-start dialog always opens in the default locale, since no language has been chosen
// yet.
void MorvikApp::show_initial_language_selection() {
    QPointer<MorvikApp> self(this);
    auto* dialog = new LanguageDialog(
        this, std::string(DEFAULT_LOCALE),
        [self](const std::optional<std::string>& code) {
            if (self) {
                self->handle_initial_language_selection(code);
            }
        },
        false);
    present(dialog);
}

void MorvikApp::handle_initial_language_selection(const std::optional<std::string>& code) {
    // Cancelling the first language choice destroys the window, and main then ends the program.
    if (!code) {
        deleteLater();
        return;
    }
    try {
        // The error box is worded in the language just chosen, not the one currently active.
        settings = update_settings({{std::string(LOCALE_SETTING_KEY), *code}}, services.settings_file);
    } catch (const std::exception& error) {
        // The choice still holds for this run; the user learns why it will be asked again.
        if (services.show_message) {
            services.show_message(this, MessageKind::Error,
                                  to_qstring(translate("language.saved.title", *code)),
                                  QString::fromUtf8(error.what()));
        }
    }
    try {
        _initialize_main_ui(*code);
        _continue_startup();
    } catch (const std::exception&) {
        // Never leave the program running without a window.
        show();
    }
}

// The dialog starts at the current language; its answer goes to handle_language_setting.
void MorvikApp::show_language_settings() {
    QPointer<MorvikApp> self(this);
    auto* dialog = new LanguageDialog(
        this, locale,
        [self](const std::optional<std::string>& code) {
            if (self) {
                self->handle_language_setting(code);
            }
        },
        true);
    present(dialog);
}

// A cancel does nothing; otherwise the choice is saved for the next start and either a notice or
// the save error is shown.
void MorvikApp::handle_language_setting(const std::optional<std::string>& code) {
    if (!code) {
        return;
    }
    // The running window keeps its language; the notice speaks it too.
    MessageKind kind = MessageKind::Information;
    QString text = _t("language.saved.message");
    try {
        settings = update_settings({{std::string(LOCALE_SETTING_KEY), *code}}, services.settings_file);
    } catch (const std::exception& error) {
        kind = MessageKind::Error;
        text = QString::fromUtf8(error.what());
    }
    if (services.show_message) {
        services.show_message(this, kind, _t("language.saved.title"), text);
    }
}

// The loader captures copies of the locale and asset folder, not this, so it never reads the
// window itself. Accepting calls accept_initial_terms; declining destroys the window, and the
// program ends.
void MorvikApp::show_initial_terms() {
    const std::string code = locale;
    const std::filesystem::path base = services.asset_base;
    TermsDialog::Texts texts;
    texts.dialog_title = _t("terms.dialog_title");
    texts.heading_text = _t("terms.initial_heading");
    texts.detail_text = to_qstring(terms_display_details(APP_VERSION, code));
    texts.text_loader = [code, base] { return load_initial_terms_text(code, base); };
    texts.load_error_text = _t("terms.load_error");
    texts.agree_checkbox_text = _t("terms.agree_checkbox");
    texts.decline_button_text = _t("terms.decline_button");
    texts.accept_button_text = _t("terms.accept_button");
    QPointer<MorvikApp> self(this);
    auto* dialog = new TermsDialog(
        this, true,
        [self] {
            if (self) {
                self->accept_initial_terms();
            }
        },
        [self] {
            if (self) {
                self->deleteLater();
            }
        },
        false, std::move(texts));
    present(dialog);
}

// A failed save only shows an error; the window opens either way, and consent is asked again at
// the next start.
void MorvikApp::accept_initial_terms() {
    try {
        settings =
            update_settings({{std::string(TERMS_CONSENT_SETTING_KEY), std::string(TERMS_CONSENT_VERSION)}},
                            services.settings_file);
    } catch (const std::exception& error) {
        // Consent holds for this run; the window still opens.
        if (services.show_message) {
            services.show_message(this, MessageKind::Error, _t("terms.dialog_title"),
                                  QString::fromUtf8(error.what()));
        }
    }
    // The window was hidden behind the dialog, so it is shown, raised and activated, with focus on
    // the symbol field.
    show();
    raise();
    activateWindow();
    if (symbol_entry != nullptr) {
        symbol_entry->setFocus();
    }
}

// The read-only terms view: it has no accept or decline callbacks, only a close button.
void MorvikApp::show_terms() {
    const std::string code = locale;
    const std::filesystem::path base = services.asset_base;
    TermsDialog::Texts texts;
    texts.dialog_title = _t("terms.dialog_title");
    texts.heading_text = _t("terms.heading");
    texts.detail_text = to_qstring(terms_display_details(APP_VERSION, code));
    texts.text_loader = [code, base] { return load_terms_text(code, base); };
    texts.load_error_text = _t("terms.load_error");
    texts.close_button_text = _t("dialog.close");
    present(new TermsDialog(this, false, {}, {}, true, std::move(texts)));
}

// Reuses the terms dialog to show the third-party license text, loaded from the asset folder.
void MorvikApp::show_third_party_licenses() {
    const std::filesystem::path base = services.asset_base;
    TermsDialog::Texts texts;
    texts.dialog_title = _t("third_party_licenses");
    texts.heading_text = _t("third_party_licenses");
    texts.text_loader = [base] { return third_party_licenses_text_for_display(base); };
    texts.load_error_text = _t("third_party_licenses.load_error");
    texts.close_button_text = _t("dialog.close");
    present(new TermsDialog(this, false, {}, {}, true, std::move(texts)));
}

// Fills in the asset folder if the caller left it empty, builds the window and runs the event
// loop; returns the loop's exit code.
int main(int argc, char** argv, Services services) {
    QApplication application(argc, argv);
    // The installed data folder is found from the executable's folder, which Qt knows only now.
    if (services.asset_base.empty()) {
        services.asset_base = asset_base_dir();
    }
    // The program ends when the main window is destroyed, not when the last visible window closes:
    // at first start the main window is hidden while the language and terms dialogs (and any error
    // box) come and go one after another.
    QApplication::setQuitOnLastWindowClosed(false);
    // The QPointer becomes null if the window deletes itself on close during the loop.
    QPointer<MorvikApp> window = new MorvikApp(std::move(services));
    // This connection is what ends the event loop, since closing the last visible window no longer
    // does.
    QObject::connect(window.data(), &QObject::destroyed, &application, &QCoreApplication::quit);

    // MORVIK_EXIT_WHEN_SHOWN=1: quit right after the main window is first shown, to time start-up.
    ExitWhenShown exit_when_shown;
    if (qEnvironmentVariable("MORVIK_EXIT_WHEN_SHOWN") == QLatin1String("1")) {
        // The window is already visible when no language or terms dialog was needed.
        if (window->isVisible()) {
            // Nothing to ask first: the window was shown while it was being built.
            QTimer::singleShot(0, &application, &QCoreApplication::quit);
        } else {
            window->installEventFilter(&exit_when_shown);
        }
    }

    const int code = QApplication::exec();
    // Deleting a null pointer does nothing, which covers a window that already deleted itself on
    // close.
    delete window.data();
    // std::_Exit skips atexit handlers and static destructors, which a detached worker may still
    // be using; output buffers are flushed first because _Exit does not flush them.
    if (running_download_workers() > 0) {
        // A worker may be blocked in the network for a long time; it is not waited for, and exit
        // handlers must not tear down what it still uses.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

}  // namespace morvik
