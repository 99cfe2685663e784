/*
 * Tests for picking a free output name and writing a file there without replacing anything.
 * unique_output_path returns the wanted path when no entry has it, otherwise the first free name
 * with _1, _2 and so on inserted before the extension, and throws ProcessingError once _999 is
 * taken. write_new_file passes a stream to the caller's writer and leaves the contents at a name
 * nothing else holds: it moves on to the next number if the name gets taken during the write, and
 * it leaves no file behind when the write fails. Each test works in its own TempDir.
 */
#include "morvik/downloader/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "morvik/errors.h"
#include "support/temp_dir.h"

namespace morvik {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Sorted so that comparisons do not depend on the order in which directory entries are listed.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UniqueOutputPath, NumbersTakenNames) {
    const TempDir dir;
    const fs::path wanted = dir.path() / "7203_トヨタ自動車.csv";
    // A name that is free is returned unchanged; the suffix goes before ".csv" and uses the lowest
    // free number.
    EXPECT_EQ(unique_output_path(wanted), wanted);
    write_file(wanted, "x");
    EXPECT_EQ(unique_output_path(wanted), dir.path() / "7203_トヨタ自動車_1.csv");
    write_file(dir.path() / "7203_トヨタ自動車_1.csv", "x");
    EXPECT_EQ(unique_output_path(wanted), dir.path() / "7203_トヨタ自動車_2.csv");
}

TEST(UniqueOutputPath, AFolderTakesTheNameToo) {
    const TempDir dir;
    // Any directory entry blocks the name, not only regular files.
    fs::create_directory(dir.path() / "AAPL.csv");
    EXPECT_EQ(unique_output_path(dir.path() / "AAPL.csv"), dir.path() / "AAPL_1.csv");
}

#ifndef _WIN32
TEST(UniqueOutputPath, ADanglingLinkTakesTheNameToo) {
    const TempDir dir;
    // The link's target does not exist, yet the name still counts as taken, so the check looks at
    // the link itself rather than following it.
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "AAPL.csv");
    EXPECT_EQ(unique_output_path(dir.path() / "AAPL.csv"), dir.path() / "AAPL_1.csv");
}
#endif

TEST(UniqueOutputPath, FailsWhenAllNumberedNamesAreTaken) {
    const TempDir dir;
    write_file(dir.path() / "AAPL.csv", "x");
    // The base name plus _1 to _999 makes 1000 taken names, which exhausts the numbering.
    for (int n = 1; n <= 999; ++n) {
        write_file(dir.path() / ("AAPL_" + std::to_string(n) + ".csv"), "x");
    }
    try {
        unique_output_path(dir.path() / "AAPL.csv");
        FAIL() << "no error";
    } catch (const ProcessingError& error) {
        EXPECT_STREQ(error.what(), "保存ファイル名を決定できませんでした。");
    }
    // write_new_file fails the same way and creates nothing: there are still exactly 1000 entries.
    EXPECT_THROW(write_new_file(dir.path() / "AAPL.csv", [](std::ostream& out) { out << "new"; }),
                 ProcessingError);
    EXPECT_EQ(names_in(dir.path()).size(), 1000U);
}

TEST(WriteNewFile, WritesTheWholeContentsAndNothingElse) {
    const TempDir dir;
    const fs::path written =
        write_new_file(dir.path() / "AAPL.csv", [](std::ostream& out) { out << "a,b\n1,2\n"; });
    EXPECT_EQ(written, dir.path() / "AAPL.csv");
    EXPECT_EQ(read_file(written), "a,b\n1,2\n");
    // Only the target file is left; no helper or partial file remains beside it.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"AAPL.csv"});
}

TEST(WriteNewFile, NeverOverwritesAnExistingFile) {
    const TempDir dir;
    write_file(dir.path() / "AAPL.csv", "old");
    const fs::path written = write_new_file(dir.path() / "AAPL.csv", [](std::ostream& out) { out << "new"; });
    // The existing file keeps its contents and the new data goes to the next number.
    EXPECT_EQ(written, dir.path() / "AAPL_1.csv");
    EXPECT_EQ(read_file(dir.path() / "AAPL.csv"), "old");
    EXPECT_EQ(read_file(written), "new");
}

// Another program creates the chosen name while the data is being written.
TEST(WriteNewFile, NameTakenDuringTheWriteGoesToTheNextFreeName) {
    const TempDir dir;
    const fs::path wanted = dir.path() / "AAPL.csv";
    // The writer itself claims the wanted name mid-write. The result must still end at a free
    // name, so the name is checked again after the writer returns.
    const fs::path written = write_new_file(wanted, [&](std::ostream& out) {
        write_file(wanted, "other program");
        out << "ours";
    });
    EXPECT_EQ(written, dir.path() / "AAPL_1.csv");
    EXPECT_EQ(read_file(wanted), "other program");
    EXPECT_EQ(read_file(written), "ours");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"AAPL.csv", "AAPL_1.csv"}));
}

TEST(WriteNewFile, RacesForSeveralNamesStillEndOnAFreeOne) {
    const TempDir dir;
    write_file(dir.path() / "AAPL.csv", "first");
    const fs::path written = write_new_file(dir.path() / "AAPL.csv", [&](std::ostream& out) {
        write_file(dir.path() / "AAPL_1.csv", "second");
        out << "ours";
    });
    // The name was taken before the call and _1 was taken during the write, so the search keeps
    // going until it reaches _2.
    EXPECT_EQ(written, dir.path() / "AAPL_2.csv");
    EXPECT_EQ(read_file(dir.path() / "AAPL_1.csv"), "second");
    EXPECT_EQ(read_file(written), "ours");
}

TEST(WriteNewFile, AFailingWriteLeavesNoFileBehind) {
    const TempDir dir;
    // An exception thrown by the writer propagates with its own type.
    EXPECT_THROW(write_new_file(dir.path() / "AAPL.csv",
                                [](std::ostream& out) {
                                    out << "partial";
                                    throw std::runtime_error("disk full");
                                }),
                 std::runtime_error);
    // A stream left in a bad state after the writer returns is reported as a filesystem_error.
    EXPECT_THROW(write_new_file(dir.path() / "AAPL.csv",
                                [](std::ostream& out) {
                                    out << "partial";
                                    out.setstate(std::ios::badbit);
                                }),
                 fs::filesystem_error);
    // In both failure cases the partial output is removed, so the folder stays empty.
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(WriteNewFile, MissingFolderReportsTheFileSystemError) {
    const TempDir dir;
    // A missing parent folder is not created by write_new_file; the error carries
    // no_such_file_or_directory and nothing is written.
    try {
        write_new_file(dir.path() / "missing" / "AAPL.csv", [](std::ostream& out) { out << "x"; });
        FAIL() << "no error";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory) << error.what();
    }
    EXPECT_TRUE(names_in(dir.path()).empty());
}

}  // namespace
}  // namespace morvik
