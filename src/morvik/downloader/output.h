#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string_view>

namespace morvik {

// `path` when nothing exists there, otherwise the first free "<stem>_<n><ext>" for n = 1..999.
// Throws ProcessingError when all are taken.
std::filesystem::path unique_output_path(const std::filesystem::path& path);

// Writes through a temporary file in the same folder, then moves it to unique_output_path(path); if
// another program takes that name meanwhile, the next free "_n" name is used. Never replaces an
// existing file and never leaves a partial file under the final name; the temporary file is removed
// on any failure. `write` receives the open temporary stream; what it throws passes through.
// Returns the path actually written. Throws std::filesystem::filesystem_error or ProcessingError.
std::filesystem::path write_new_file(const std::filesystem::path& path,
                                     const std::function<void(std::ostream&)>& write);

}  // namespace morvik
