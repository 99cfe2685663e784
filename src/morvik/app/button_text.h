#pragma once

#include <QString>

namespace morvik {

// Buttons read "&" as the mark of a keyboard shortcut; catalog texts such as "Futures & indices"
// mean a literal ampersand.
inline QString button_text(QString text) { return text.replace(QLatin1Char('&'), QLatin1String("&&")); }

}  // namespace morvik
