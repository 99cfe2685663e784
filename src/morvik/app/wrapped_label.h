#pragma once

#include <algorithm>

#include <QLabel>
#include <QSize>
#include <QString>

namespace morvik {

// A left-aligned label that wraps its text at a fixed width, or earlier when its cell is narrower.
// Reporting the height for the wrap width (not the whole cell) keeps the last line from being cut off.
class WrappedLabel : public QLabel {
public:
    WrappedLabel(const QString& text, int wrap_width, int indent = 0) : QLabel(text) {
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setContentsMargins(indent, 0, 0, 0);
        setMaximumWidth(wrap_width + indent);
    }

    [[nodiscard]] int heightForWidth(int width) const override {
        return QLabel::heightForWidth(std::min(width, maximumWidth()));
    }
    [[nodiscard]] QSize sizeHint() const override { return {maximumWidth(), heightForWidth(maximumWidth())}; }
};

}  // namespace morvik
