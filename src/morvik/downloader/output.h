#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string_view>

namespace morvik {

// `path` when nothing exists there, otherwise the first free "<stem>_<n><ext>" for n = 1..999.
// Throws ProcessingError when all are taken.
std::filesystem::path unique_output_path(const std::filesystem::path& path);

// Writes `contents` through a temporary file in the same folder and moves it to `path`, or to the
// next free "_n" name if another program took `path` meanwhile; never replaces an existing file and
// never leaves a partial file under the final name. Returns the path actually written.
// `write` receives the open temporary stream. Throws std::filesystem::filesystem_error or
// ProcessingError.
std::filesystem::path write_new_file(const std::filesystem::path& path,
                                     const std::function<void(std::ostream&)>& write);

}  // namespace morvik
