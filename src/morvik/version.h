#pragma once

#include <string_view>

namespace morvik {

// Shown in the window title, the footer and the terms version block.
inline constexpr std::string_view APP_VERSION = "1.0.1";

}  // namespace morvik
