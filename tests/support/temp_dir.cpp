/*
 * Creates and removes per-test temporary folders and reads and writes whole files as raw bytes.
 * TempDir names each folder from a random number plus a process-wide counter and retries when the
 * name is taken. Its destructor deletes the whole tree and ignores errors.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace morvik::testing {

// create_directory returns false when the name already exists, so up to 100 names are tried. The
// static counter keeps names distinct within one process even if random_device repeats a value.
TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("morvik-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("could not create a temporary folder");
}

// Owner permissions are added to the folder itself before remove_all, so a test that made it
// read-only does not block deletion. Both calls use error_code overloads, so the destructor never
// throws.
TempDir::~TempDir() {
    std::error_code error;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 error);
    std::filesystem::remove_all(path_, error);
}

std::string read_file(const std::filesystem::path& file) {
    // Binary mode does no newline translation, so the bytes are returned exactly as stored. This
    // is why the CLI tests adjust the expected files with platform_lines.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state is checked after the write, so both a failed open and a short write throw
    // with the file's name.
    if (!out) {
        throw std::runtime_error("could not write " + file.string());
    }
}

}  // namespace morvik::testing
