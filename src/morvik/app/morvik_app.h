#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "morvik/app/services.h"

namespace morvik {

// The main window. Hidden until start-up (language choice, terms consent) completes.
class MorvikApp : public QWidget {
    Q_OBJECT
public:
    explicit MorvikApp(Services services, std::optional<std::string> locale = std::nullopt);
};

// Builds the window and runs the event loop until it is destroyed. Returns the exit code.
int main(int argc, char** argv, Services services);

}  // namespace morvik
