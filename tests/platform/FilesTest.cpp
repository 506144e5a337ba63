// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace zel::platform;

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder of its own under the system temporary folder, removed with
// everything in it afterwards, so a test can list exactly the files it left behind.
class FilesTest : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        // mkdtemp overwrites the trailing XXXXXX in place, so the pattern lives in a writable
        // string and is read back after the call.
        std::string pattern = (fs::temp_directory_path() / "zel-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string file(const std::string &name) const { return (dir / name).string(); }

    // Sorted, so comparisons do not depend on the order the directory returns entries in.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto &entry : fs::directory_iterator(dir))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Keeps the permission bits together with the setuid, setgid and sticky bits; a failed stat
    // gives 0.
    static mode_t modeOf(const std::string &path)
    {
        struct stat st { };
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
};

// The embedded NUL checks that the content is read by length, not as a C string. A folder and a
// missing path both give no value and leave errno at EISDIR and ENOENT.
TEST_F(FilesTest, ReadsWholeFilesAndRefusesWhatIsNoFile)
{
    std::ofstream(file("f"), std::ios::binary) << std::string("a\0b", 3);
    EXPECT_EQ(readWholeFile(file("f")), std::string("a\0b", 3));
    // Cleared so that the expected code can only come from this call.
    errno = 0;
    EXPECT_FALSE(readWholeFile(dir.string()));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(readWholeFile(file("nope")));
    EXPECT_EQ(errno, ENOENT);
}

// The mode argument applies only when the file is created. Replacing an existing file keeps that
// file's mode, 0640 here, although 0600 is passed.
TEST_F(FilesTest, ANewFileGetsTheGivenModeAndAReplacedOneKeepsItsOwn)
{
    const mode_t savedMask = ::umask(077); // the new file's mode must not depend on it
    EXPECT_TRUE(writeFileAtomically(file("new.reg"), "first", 0644));
    ::umask(savedMask);
    EXPECT_EQ(readWholeFile(file("new.reg")), "first");
    EXPECT_EQ(modeOf(file("new.reg")), 0644u);

    // A mode unlike both arguments shows which of them the replaced file ends up with.
    ASSERT_EQ(::chmod(file("new.reg").c_str(), 0640), 0);
    EXPECT_TRUE(writeFileAtomically(file("new.reg"), "second", 0600));
    EXPECT_EQ(readWholeFile(file("new.reg")), "second");
    EXPECT_EQ(modeOf(file("new.reg")), 0640u);
    EXPECT_EQ(names(), std::vector<std::string> { "new.reg" }); // no temporary file left
}

// Every failure path must leave the target as it was and take its temporary file away.
TEST_F(FilesTest, AFailedReplaceLeavesTheTargetAndNoTemporaryFile)
{
    // The rename cannot put a file over a folder: the last step fails.
    fs::create_directory(dir / "target");
    errno = 0;
    // A failed rename gives false with errno set.
    EXPECT_FALSE(writeFileAtomically(file("target"), "text"));
    EXPECT_NE(errno, 0);
    EXPECT_TRUE(fs::is_directory(dir / "target"));
    EXPECT_EQ(names(), std::vector<std::string> { "target" });

    // A missing folder fails at the first step.
    EXPECT_FALSE(writeFileAtomically(file("missing/x.ini"), "text"));
    // The folder of the target does not exist, so the temporary file cannot be created in it.
    EXPECT_EQ(errno, ENOENT);

    // A writer given up before commit() (a download that broke off) changes nothing.
    std::ofstream(file("ZEL.ini"), std::ios::binary) << "old";
    {
        // The temporary file is expected to sit in the target's folder, since rename only moves a
        // file within one file system; leaving the scope without commit() must remove it and leave
        // ZEL.ini with its old content.
        AtomicFileWriter writer(file("ZEL.ini"));
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write("new, but only half"));
        EXPECT_EQ(fs::path(writer.temporaryPath()).parent_path(), dir);
    }
    EXPECT_EQ(readWholeFile(file("ZEL.ini")), "old");
    // Only the two files made by the test remain; neither writer left a temporary file.
    EXPECT_EQ(names(), (std::vector<std::string> { "ZEL.ini", "target" }));
}

} // namespace
