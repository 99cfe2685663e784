/*
 * Helpers for dialogs that are modal without a nested event loop: present_modally shows, raises
 * and focuses a dialog, and post_dialog_callback queues the dialog's outcome on the application
 * object, so it runs from the event loop later, only while the owner still exists, with exceptions
 * logged through qWarning.
 */
#include "morvik/app/modal_presentation.h"

#include <exception>
#include <utility>

#include <QCoreApplication>
#include <QDialog>
#include <QMetaObject>
#include <QWidget>

namespace morvik {

void present_modally(QDialog* dialog, QWidget* focus) {
    dialog->setModal(true);
    focus->setFocus(Qt::OtherFocusReason);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // Showing may move the focus to the first control; put it back on the intended one.
    focus->setFocus(Qt::OtherFocusReason);
}

void post_dialog_callback(const QPointer<QWidget>& owner, bool had_owner, std::function<void()> call,
                          const char* dialog_name) {
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [owner, had_owner, call = std::move(call), dialog_name] {
            // A dialog without an owner always runs its call; one with an owner skips it once
            // QPointer has been cleared.
            if (had_owner && owner.isNull()) {
                return;
            }
            try {
                call();
            } catch (const std::exception& error) {
                qWarning("%s callback failed: %s", dialog_name, error.what());
            } catch (...) {
                qWarning("%s callback failed", dialog_name);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace morvik
