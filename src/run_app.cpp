// The desktop program: fills the window's services with the real things and hands over to it.

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

#include "morvik/app/morvik_app.h"
#include "morvik/app/services.h"
#include "morvik/market_data_module.h"
#include "morvik/settings.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

std::optional<std::filesystem::path> choose_folder(QWidget* parent, const std::filesystem::path& start) {
    const QString chosen =
        QFileDialog::getExistingDirectory(parent, QString(), QString::fromStdU16String(start.u16string()));
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(chosen.toStdU16String());
}

void show_message(QWidget* parent, morvik::MessageKind kind, const QString& title, const QString& text) {
    const bool error = kind == morvik::MessageKind::Error;
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, title, text, QMessageBox::Ok,
                    parent);
    // Failure texts can carry a typed symbol or a server's words: show them as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// The system sounds exist on Windows only; elsewhere the program stays silent.
void play_sound([[maybe_unused]] bool success) {
#ifdef _WIN32
    MessageBeep(success ? MB_ICONASTERISK : MB_ICONHAND);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    morvik::Services services{
        .market_data = std::make_shared<morvik::ModuleMarketDataClient>(),
        .choose_folder = choose_folder,
        .show_message = show_message,
        .play_sound = play_sound,
        .settings_file = morvik::settings_path(),
        .asset_base = {},  // found by the window once the application exists
    };
    return morvik::main(argc, argv, std::move(services));
}
