#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace morvik::testing {

// The first visible top-level widget of type T, or nullptr.
template <typename T>
T* visible_top_level() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* match = qobject_cast<T*>(widget); match != nullptr && match->isVisible()) {
            return match;
        }
    }
    return nullptr;
}

// The descendant of `parent` with the given object name and type, or nullptr.
template <typename T>
T* named(const QWidget* parent, const char* name) {
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// Runs everything already queued: deferred deletions, then the callbacks they queue in turn.
inline void drain_events() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Deletes every top-level widget of type T that a test left behind, so tests stay independent.
template <typename T>
void delete_leftover_top_levels() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<T*>(widget) != nullptr) {
            delete widget;
        }
    }
    drain_events();
}

}  // namespace morvik::testing
