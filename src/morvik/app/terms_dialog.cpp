/*
 * Shows a read-only document, either as terms with an agreement box and accept and decline
 * buttons, or as a plain viewer with a close button. It reports the outcome through callbacks
 * after the dialog is gone. The constructor builds the widgets from a TermsDialogTexts bundle and
 * presents the dialog at once. Every way of closing ends in _finish, which records the first
 * outcome, hides the dialog and schedules its deletion. The destructor turns the recorded outcome
 * into the callback to post: the accept callback for an accepted outcome, the decline callback
 * only in consent mode, and nothing when no outcome was recorded.
 */
#include "morvik/app/terms_dialog.h"

#include "morvik/app/button_text.h"
#include "morvik/app/modal_presentation.h"

#include <exception>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>
#include <QVBoxLayout>

#include "morvik/terms.h"

namespace morvik {
namespace {

inline constexpr int DIALOG_WIDTH = 720;
inline constexpr int DIALOG_HEIGHT = 620;
inline constexpr int DIALOG_MIN_WIDTH = 560;
inline constexpr int DIALOG_MIN_HEIGHT = 440;
inline constexpr double HEADING_FONT_SCALE = 1.25;

// The document, or the error text when it cannot be read: the dialog opens either way, so the
// first-start consent never leaves the program without a visible window.
QString load_document(const TermsDialogTexts& texts) {
    // Only std::exception is caught here. An empty loader falls back to the Japanese terms.
    try {
        const std::string text = texts.text_loader ? texts.text_loader() : load_terms_text("ja");
        return QString::fromStdString(text);
    } catch (const std::exception&) {
        return texts.load_error_text;
    }
}

}  // namespace

// owner and had_owner keep the given parent even when it is not the Qt parent, so the destructor
// can still check whether that parent is alive.
TermsDialog::TermsDialog(QWidget* parent, bool consent_mode, std::function<void()> accept_callback,
                         std::function<void()> decline_callback, bool transient_parent, Texts texts)
    // A Qt parent always makes the window transient, so a free-standing dialog has none.
    : QDialog(transient_parent ? parent : nullptr),
      require_consent(consent_mode),
      on_accept(std::move(accept_callback)),
      on_decline(std::move(decline_callback)),
      owner(parent),
      had_owner(parent != nullptr) {
    // Closing is reported through the callbacks, never by quitting the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Deletion through the parent's destroyed signal leaves outcome at none, so the destructor
    // then posts nothing.
    if (!transient_parent && parent != nullptr) {
        // Without a Qt parent nothing else would remove the dialog along with its window.
        connect(parent, &QObject::destroyed, this, &QObject::deleteLater);
    }

    setWindowTitle(texts.dialog_title);
    resize(DIALOG_WIDTH, DIALOG_HEIGHT);
    setMinimumSize(DIALOG_MIN_WIDTH, DIALOG_MIN_HEIGHT);
    _build_ui(texts);
    _present();
}

TermsDialog::~TermsDialog() {
    std::function<void()> call;
    // Moving the chosen function out of its member lets it outlive the object inside the posted
    // call.
    if (outcome == Outcome::accepted) {
        call = std::move(on_accept);
    } else if (outcome == Outcome::declined && require_consent) {
        call = std::move(on_decline);
    }
    if (call) {
        post_dialog_callback(owner, had_owner, std::move(call), "Terms dialog");
    }
}

void TermsDialog::update_accept_button() {
    if (accept_button != nullptr && agree_checkbox != nullptr) {
        accept_button->setEnabled(agree_checkbox->isChecked());
    }
}

void TermsDialog::accept() {
    // Consent counts only when the user ticked the box, however accept is reached.
    if (require_consent && (agree_checkbox == nullptr || !agree_checkbox->isChecked())) {
        // Returning without _finish leaves the dialog open and outcome at none.
        return;
    }
    _finish(Outcome::accepted);
}

void TermsDialog::close_dialog() { _finish(Outcome::declined); }

void TermsDialog::reject() { close_dialog(); }

void TermsDialog::closeEvent(QCloseEvent* event) {
    event->accept();
    close_dialog();
}

void TermsDialog::_build_ui(const Texts& texts) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Column 0 and row 1 stretch, so the text view takes all extra width and height while the
    // header and controls keep their natural size.
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(16, 16, 16, 8);
    header->setSpacing(0);
    heading_label = new QLabel(texts.heading_text);
    heading_label->setObjectName(QStringLiteral("heading_label"));
    QFont heading_font = heading_label->font();
    heading_font.setBold(true);
    // For example, a 10-point font becomes 12.5 points.
    heading_font.setPointSizeF(heading_font.pointSizeF() * HEADING_FONT_SCALE);
    heading_label->setFont(heading_font);
    header->addWidget(heading_label, 0, Qt::AlignLeft);
    // The detail label exists only when the detail text is not empty, so detail_label may stay
    // null.
    if (!texts.detail_text.isEmpty()) {
        header->addSpacing(4);
        detail_label = new QLabel(texts.detail_text);
        detail_label->setObjectName(QStringLiteral("detail_label"));
        detail_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        header->addWidget(detail_label, 0, Qt::AlignLeft);
    }
    grid->addLayout(header, 0, 0);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 8);
    text_view = new QPlainTextEdit;
    text_view->setObjectName(QStringLiteral("text_view"));
    text_view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Words stay whole; only a word longer than a line (a long address) is broken.
    text_view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_view->setPlainText(load_document(texts));
    text_view->setReadOnly(true);
    // Moving the cursor to the start after loading opens the view at the top of the document.
    text_view->moveCursor(QTextCursor::Start);
    body->addWidget(text_view);
    grid->addLayout(body, 1, 0);

    auto* controls = new QGridLayout;
    controls->setContentsMargins(16, 8, 16, 16);
    controls->setHorizontalSpacing(0);
    controls->setVerticalSpacing(0);
    controls->setColumnStretch(0, 1);
    if (require_consent) {
        agree_checkbox = new QCheckBox(button_text(texts.agree_checkbox_text));
        agree_checkbox->setObjectName(QStringLiteral("agree_checkbox"));
        // The box starts unticked and the accept button disabled. Each toggle of the box re-runs
        // update_accept_button, which keeps the two in step.
        agree_checkbox->setChecked(false);
        controls->addWidget(agree_checkbox, 0, 0, Qt::AlignLeft);
        // An empty 12-pixel row 1 separates the box from the buttons in row 2.
        controls->setRowMinimumHeight(1, 12);
        decline_button = new QPushButton(button_text(texts.decline_button_text));
        decline_button->setObjectName(QStringLiteral("decline_button"));
        // Neither consent button is auto-default, so Enter does not accept or decline by itself.
        decline_button->setAutoDefault(false);
        controls->addWidget(decline_button, 2, 0, Qt::AlignLeft);
        accept_button = new QPushButton(button_text(texts.accept_button_text));
        accept_button->setObjectName(QStringLiteral("accept_button"));
        accept_button->setAutoDefault(false);
        accept_button->setEnabled(false);
        controls->addWidget(accept_button, 2, 1, Qt::AlignRight);

        connect(agree_checkbox, &QCheckBox::toggled, this, &TermsDialog::update_accept_button);
        connect(decline_button, &QPushButton::clicked, this, &TermsDialog::close_dialog);
        connect(accept_button, &QPushButton::clicked, this, &TermsDialog::accept);
    } else {
        close_button = new QPushButton(button_text(texts.close_button_text));
        close_button->setObjectName(QStringLiteral("close_button"));
        // In viewing mode, Enter presses Close.
        close_button->setDefault(true);
        controls->addWidget(close_button, 0, 1, Qt::AlignRight);
        connect(close_button, &QPushButton::clicked, this, &TermsDialog::close_dialog);
    }
    grid->addLayout(controls, 2, 0);
}

void TermsDialog::_present() {
    // The widget handed to present_modally is the box in consent mode and the close button
    // otherwise; _build_ui creates each for its own mode.
    QWidget* initial = require_consent ? static_cast<QWidget*>(agree_checkbox) : close_button;
    present_modally(this, initial);
}

void TermsDialog::_finish(Outcome result) {
    // Only the first outcome counts; a second close or accept is ignored.
    if (outcome != Outcome::none) {
        return;
    }
    outcome = result;
    // Hiding ends the application-modal state at once; the callbacks follow the destruction.
    hide();
    deleteLater();
}

}  // namespace morvik
