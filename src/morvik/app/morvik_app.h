#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QIcon>
#include <QString>
#include <QWidget>

#include "morvik/app/result_queue.h"
#include "morvik/app/services.h"
#include "morvik/i18n.h"
#include "morvik/models.h"
#include "morvik/presets.h"
#include "morvik/settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace morvik {

struct WindowSize {
    int width;
    int height;
};

struct MainWindowSizes {
    WindowSize initial;
    WindowSize minimum;
};

// Initial and minimum size of the main window by interface language: English labels need more room.
inline constexpr MainWindowSizes MAIN_WINDOW_SIZES_JA{{620, 470}, {560, 430}};
inline constexpr MainWindowSizes MAIN_WINDOW_SIZES_EN{{760, 470}, {720, 430}};
inline constexpr int RESULT_POLL_INTERVAL_MS = 150;
inline constexpr std::string_view WINDOW_ICON_ASSET_PATH = "assets/icons/vantri_data_tool.png";
inline constexpr std::string_view DEFAULT_START_DATE = "2000-01-01";

// The sizes for `locale` after normalize_locale ("en" or else "ja").
MainWindowSizes main_window_sizes(std::string_view locale);

// The main window. Hidden until start-up (language choice, terms consent) completes.
class MorvikApp : public QWidget {
    Q_OBJECT
public:
    // `locale` forces the interface language; absent uses the saved one or asks at first start.
    explicit MorvikApp(Services services, std::optional<std::string> locale = std::nullopt);
    ~MorvikApp() override;

    MorvikApp(const MorvikApp&) = delete;
    MorvikApp& operator=(const MorvikApp&) = delete;

    [[nodiscard]] const Settings& current_settings() const { return settings; }
    [[nodiscard]] const std::string& current_locale() const { return locale; }
    // The checked market key ("jp_stock" ... "forex").
    [[nodiscard]] std::string market_var() const;
    [[nodiscard]] const std::vector<Preset>& presets() const { return current_presets; }

    // The download button's action: checks the symbol, stores the folder, starts one worker.
    void start_download();
    // Lists the presets of the checked market after "manual entry"; leaves symbol and name alone.
    void update_presets();
    // Fills symbol and name from the preset picked in the list; manual entry does nothing.
    void apply_preset();
    // Asks for a folder starting at the folder field's text; a cancel leaves the field unchanged.
    void choose_output_dir();
    // Back to manual entry with empty symbol and name, focus on the symbol, ready for the next one.
    void reset_symbol_fields();
    // The success or failure sound; any failure to play is ignored.
    void play_notification_sound(bool success);
    // The invalid-OHLC dialog's answer: saves with the option on this thread, or reports the cancel.
    void handle_ohlc_export_option(const PreparedDownload& prepared,
                                   const std::optional<std::string>& option);

    void show_initial_language_selection();
    void handle_initial_language_selection(const std::optional<std::string>& code);
    void show_language_settings();
    void handle_language_setting(const std::optional<std::string>& code);
    void show_initial_terms();
    void accept_initial_terms();
    void show_terms();
    void show_third_party_licenses();

private:
    QString _t(std::string_view key, const TemplateValues& values = {}) const;
    void _initialize_main_ui(const std::string& code);
    void _continue_startup();
    void _build_ui();
    void _poll_result();
    void _show_saved_result(const DownloadResult& result);
    void _set_status(const QString& text);
    void _set_busy(bool busy);
    void _show_failure(const QString& text);
    void _install_window_icon();
    // Runs on the worker thread: touches no widget, only its own copies and the queue.
    static void _download_worker(const DownloadRequest& request,
                                 std::shared_ptr<const MarketDataClient> client,
                                 std::shared_ptr<ResultQueue> queue);

    Services services;
    Settings settings;
    std::shared_ptr<ResultQueue> result_queue;
    std::string locale;
    std::vector<Preset> current_presets;
    std::optional<QIcon> _window_icon;
    bool ui_built = false;

    std::array<QRadioButton*, 5> market_radios{};
    QComboBox* preset_combo = nullptr;
    QLineEdit* symbol_entry = nullptr;
    QLineEdit* name_entry = nullptr;
    QLineEdit* start_date_entry = nullptr;
    QLineEdit* end_date_entry = nullptr;
    QLineEdit* output_dir_entry = nullptr;
    QPushButton* browse_button = nullptr;
    QPushButton* download_button = nullptr;
    QLabel* status_label = nullptr;
    QProgressBar* busy_indicator = nullptr;
    QPushButton* terms_button = nullptr;
    QPushButton* licenses_button = nullptr;
    QPushButton* language_button = nullptr;
    QTimer* poll_timer = nullptr;
};

// Download workers that have not finished yet, in this process. A worker is never waited for; main
// uses this to end the process at once rather than run exit handlers under a live worker.
int running_download_workers();

// Builds the window and runs the event loop until it is destroyed. Returns the exit code.
// With the environment variable MORVIK_EXIT_WHEN_SHOWN=1 the program quits as soon as the main
// window has been shown for the first time, which lets a script time start-up; nothing else changes.
int main(int argc, char** argv, Services services);

}  // namespace morvik
