#pragma once

#include <functional>

#include <QPointer>

class QDialog;
class QWidget;

namespace morvik {

// Shows `dialog` application-modal without waiting for it to close: raised above the other
// windows, active, with the keyboard focus on `focus`.
void present_modally(QDialog* dialog, QWidget* focus);

// Runs a dialog's outcome `call` from the event loop, once the dialog is gone. Skipped when the
// dialog had an owner window (`had_owner`) that no longer exists. No exception unwinds into Qt:
// one is reported on standard error with `dialog_name`.
void post_dialog_callback(const QPointer<QWidget>& owner, bool had_owner, std::function<void()> call,
                          const char* dialog_name);

}  // namespace morvik
