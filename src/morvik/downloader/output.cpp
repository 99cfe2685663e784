#include "morvik/downloader/output.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "morvik/errors.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace morvik {

namespace {

constexpr int MAX_NUMBERED_NAMES = 999;
constexpr std::size_t WRITE_BUFFER_SIZE = std::size_t{1} << 20;
constexpr const char* NO_FREE_NAME_MESSAGE = "保存ファイル名を決定できませんでした。";

bool occupied(const fs::path& path) {
    std::error_code ignored;
    // symlink_status: a dangling link still takes the name.
    return fs::exists(fs::symlink_status(path, ignored));
}

std::error_code last_errno(int fallback = EIO) {
    const int error = errno;
    return {error != 0 ? error : fallback, std::generic_category()};
}

// A name in the destination folder that no CSV file of ours can have, so that a half-written file
// is never mistaken for a saved one.
fs::path temporary_path_beside(const fs::path& target) {
    std::random_device device;
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0;; ++attempt) {
        const std::uint64_t value = (static_cast<std::uint64_t>(device()) << 32U) ^ device() ^ now ^
                                    static_cast<std::uint64_t>(attempt);
        char name[32];
        std::snprintf(name, sizeof name, ".morvik-%016llx.tmp", static_cast<unsigned long long>(value));
        fs::path candidate = target.parent_path() / name;
        if (!occupied(candidate) || attempt >= 100) {
            return candidate;
        }
    }
}

// Removes the temporary file unless it was moved into place, also while an exception unwinds.
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!moved_) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }
    [[nodiscard]] const fs::path& path() const { return path_; }
    void mark_moved() { moved_ = true; }

private:
    fs::path path_;
    bool moved_ = false;
};

enum class MoveOutcome { moved, name_taken };

#ifndef _WIN32
bool is_not_supported(int error) {
#if EOPNOTSUPP != ENOTSUP
    if (error == EOPNOTSUPP) {
        return true;
    }
#endif
    return error == ENOTSUP || error == ENOSYS;
}
#endif

[[noreturn]] void throw_move_error(const fs::path& from, const fs::path& to, std::error_code code) {
    throw fs::filesystem_error("cannot move the written file into place", from, to, code);
}

// Moves `from` to `to` only if nothing exists at `to`; the check and the move are one step for the
// file system, so a file another program creates meanwhile is never replaced.
MoveOutcome move_without_replacing(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    if (MoveFileExW(from.c_str(), to.c_str(), 0) != 0) {
        return MoveOutcome::moved;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return MoveOutcome::name_taken;
    }
    throw_move_error(from, to, std::error_code(static_cast<int>(error), std::system_category()));
#else
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return MoveOutcome::moved;
    }
    if (errno == EEXIST) {
        return MoveOutcome::name_taken;
    }
    // Older kernels and some file systems do not know the flag; fall through to a hard link.
    if (errno != EINVAL && !is_not_supported(errno)) {
        throw_move_error(from, to, last_errno());
    }
#elif defined(__APPLE__) && defined(RENAME_EXCL)
    if (renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) {
        return MoveOutcome::moved;
    }
    if (errno == EEXIST) {
        return MoveOutcome::name_taken;
    }
    if (errno != EINVAL && !is_not_supported(errno)) {
        throw_move_error(from, to, last_errno());
    }
#endif
    // link() fails when the name exists, which makes it a move that never replaces.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return MoveOutcome::moved;
    }
    const int error = errno;
    if (error == EEXIST) {
        return MoveOutcome::name_taken;
    }
    if (error != EPERM && error != EMLINK && !is_not_supported(error)) {
        throw_move_error(from, to, std::error_code(error, std::generic_category()));
    }
    // A file system without hard links (FAT on a memory stick, some network shares): the best left is
    // to look just before renaming.
    if (occupied(to)) {
        return MoveOutcome::name_taken;
    }
    fs::rename(from, to);
    return MoveOutcome::moved;
#endif
}

}  // namespace

fs::path unique_output_path(const fs::path& path) {
    if (!occupied(path)) {
        return path;
    }
    const fs::path folder = path.parent_path();
    const fs::path stem = path.stem();
    const fs::path extension = path.extension();
    for (int n = 1; n <= MAX_NUMBERED_NAMES; ++n) {
        fs::path name = stem;
        name += "_" + std::to_string(n);
        name += extension;
        fs::path candidate = folder / name;
        if (!occupied(candidate)) {
            return candidate;
        }
    }
    throw ProcessingError(NO_FREE_NAME_MESSAGE);
}

fs::path write_new_file(const fs::path& path, const std::function<void(std::ostream&)>& write) {
    // Chosen first, so that a folder with every name taken fails before anything is written.
    fs::path target = unique_output_path(path);
    TemporaryFile temporary(temporary_path_beside(target));
    {
        std::vector<char> buffer(WRITE_BUFFER_SIZE);
        std::ofstream out;
        out.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        errno = 0;
        out.open(temporary.path(), std::ios::binary | std::ios::trunc);
        if (!out) {
            throw fs::filesystem_error("cannot create file", temporary.path(), last_errno());
        }
        write(out);
        errno = 0;
        out.flush();
        if (!out) {
            throw fs::filesystem_error("cannot write file", temporary.path(), last_errno());
        }
        out.close();
        if (!out) {
            throw fs::filesystem_error("cannot write file", temporary.path(), last_errno());
        }
    }
    // Another program may have taken the name since it was chosen; then the next free one is used.
    for (int attempt = 0; attempt <= MAX_NUMBERED_NAMES; ++attempt) {
        if (move_without_replacing(temporary.path(), target) == MoveOutcome::moved) {
            temporary.mark_moved();
            return target;
        }
        target = unique_output_path(path);
    }
    throw ProcessingError(NO_FREE_NAME_MESSAGE);
}

}  // namespace morvik
