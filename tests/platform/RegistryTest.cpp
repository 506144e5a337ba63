// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Registry.h"

#include "platform/Files.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zel::platform;

namespace {

// The version 5.00 header that the hive files start with.
const char *const kHeader = "Windows Registry Editor Version 5.00\n\n";

// A unique folder under /tmp for each fixture, removed with everything in it when the object goes
// out of scope. If the folder cannot be created, the run aborts.
class TempDir {
public:
    TempDir()
    {
        char name[] = "/tmp/zel-registry-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        m_path = name;
    }
    ~TempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string &path() const { return m_path; }
    // Joins a child name, so paths can be written as dir / "name".
    std::string operator/(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

void writeFile(const std::string &path, const std::string &bytes)
{
    // The temporary stream is flushed and closed at the end of the statement. Binary mode writes
    // the bytes exactly as given.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Names in a folder, without "." and "..", sorted so that comparisons do not depend on readdir
// order. A folder that cannot be opened gives an empty list.
std::vector<std::string> filesIn(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// --- the store ---------------------------------------------------------------------------------

class RegistryStore : public ::testing::Test {
protected:
    // gtest builds a new fixture for each TEST_F, so each test gets its own empty folder.
    TempDir dir;
    // Declared after dir so that it is initialized after it. Neither hive folder exists yet.
    RegistryPaths paths { dir / "etc/zel/machine.reg", dir / "home/.config/zel/user.reg" };

    // Creates the user hive's folders one level at a time with mode 0700. The && stops at the
    // first failure.
    bool ensureFolderForTest()
    {
        return mkdir((dir / "home").c_str(), 0700) == 0
            && mkdir((dir / "home/.config").c_str(), 0700) == 0
            && mkdir((dir / "home/.config/zel").c_str(), 0700) == 0;
    }
};

TEST_F(RegistryStore, WritesReadBackAndCreatesFolders)
{
    Registry registry(paths);
    // A missing hive file reads as an empty hive with no values.
    EXPECT_FALSE(registry.get(Hive::CurrentUser, "Software\\Tarnhelm\\ZEL", "INI_Path"));
    EXPECT_TRUE(registry.load(Hive::LocalMachine).empty());

    // The first set has to create the missing folders above the user hive.
    ASSERT_TRUE(registry.set(Hive::CurrentUser, "Software\\Tarnhelm\\ZEL", "INI_Path",
        RegValue::string("/srv/kiosk/ZEL.ini")));
    ASSERT_TRUE(registry.set(Hive::LocalMachine, "Software\\Tarnhelm\\Quillon\\Browser",
        "KioskMode", RegValue::string("TRUE")));
    ASSERT_TRUE(registry.set(
        Hive::CurrentUser, "Software\\Tarnhelm\\ZEL", "App_Handle", RegValue::dword(5)));

    // A second Registry on the same paths sees every write, so the values are on disk once set
    // returns.
    Registry other(paths); // another process would see the same
    EXPECT_EQ(other.get(Hive::CurrentUser, "software\\tarnhelm\\zel", "ini_path"),
        RegValue::string("/srv/kiosk/ZEL.ini"));
    EXPECT_EQ(
        other.get(Hive::CurrentUser, "Software\\Tarnhelm\\ZEL", "App_Handle"), RegValue::dword(5));
    EXPECT_EQ(other.get(Hive::LocalMachine, "Software\\Tarnhelm\\Quillon\\Browser", "KioskMode"),
        RegValue::string("TRUE"));
    // The hives are separate files, so a value in the user hive is not seen in the machine hive.
    EXPECT_FALSE(other.get(Hive::LocalMachine, "Software\\Tarnhelm\\ZEL", "INI_Path"));
    EXPECT_TRUE(other.keyExists(Hive::CurrentUser, "Software\\Tarnhelm"));

    const auto text = readWholeFile(paths.user);
    ASSERT_TRUE(text);
    // rfind with start 0 can only match at position 0, so this is a starts-with check.
    EXPECT_EQ(text->rfind(kHeader, 0), 0u);
    EXPECT_NE(text->find("[HKEY_CURRENT_USER\\Software\\Tarnhelm\\ZEL]\n"), std::string::npos);

    struct stat st { };
    ASSERT_EQ(stat((dir / "home/.config/zel").c_str(), &st), 0);
    // The folder gets mode 0700 and the hive file 0600.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(paths.user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only the hive and its lock file: no temporary file is left behind.
    EXPECT_EQ(filesIn(dir / "home/.config/zel"),
        (std::vector<std::string> { "user.reg", "user.reg.lock" }));

    EXPECT_TRUE(registry.createKey(Hive::CurrentUser, "Software\\Tarnhelm\\Empty"));
    EXPECT_TRUE(other.keyExists(Hive::CurrentUser, "Software\\Tarnhelm\\Empty"));
    EXPECT_TRUE(registry.deleteValue(Hive::CurrentUser, "Software\\Tarnhelm\\ZEL", "App_Handle"));
    EXPECT_FALSE(other.get(Hive::CurrentUser, "Software\\Tarnhelm\\ZEL", "App_Handle"));
    // errno is cleared first so that the check proves this very call set ENOENT for the missing
    // value.
    errno = 0;
    EXPECT_FALSE(registry.deleteValue(Hive::CurrentUser, "Software\\Tarnhelm\\ZEL", "App_Handle"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(registry.deleteKey(Hive::CurrentUser, "Software\\Tarnhelm"));
    EXPECT_FALSE(other.keyExists(Hive::CurrentUser, "Software\\Tarnhelm\\ZEL"));
    // The key is already gone, so the second delete fails; the root can never be deleted.
    EXPECT_FALSE(registry.deleteKey(Hive::CurrentUser, "Software\\Tarnhelm"));
    EXPECT_FALSE(registry.deleteKey(Hive::CurrentUser, ""));

    errno = 0;
    // A value name with a line break is refused and errno is set to EINVAL.
    EXPECT_FALSE(registry.set(Hive::CurrentUser, "K", "bad\nname", RegValue::dword(1)));
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(RegistryStore, ADamagedHiveIsReportedOnceAndKeptWhenReplaced)
{
    // The folders are made by hand so the damaged file can be in place before Registry ever reads
    // it.
    ASSERT_TRUE(ensureFolderForTest());
    const std::string damaged
        = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:zz\n";
    writeFile(paths.user, damaged);
    Registry registry(paths);

    // load and get both read the damaged file, yet exactly one line reaches stderr, naming the
    // file and the bad line.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(registry.load(Hive::CurrentUser).empty());
    EXPECT_FALSE(registry.get(Hive::CurrentUser, "K", "a"));
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
    EXPECT_NE(messages.find(paths.user), std::string::npos);
    EXPECT_NE(messages.find("line 4"), std::string::npos);
    // Reading leaves the damaged file byte for byte as it was.
    EXPECT_EQ(readWholeFile(paths.user), damaged); // reading never rewrites it

    testing::internal::CaptureStderr();
    // A set on the damaged hive starts from empty data, so "a" is gone afterwards. The old file is
    // kept next to the new one under the prefix "user.reg.damaged-", with the same bytes.
    ASSERT_TRUE(registry.set(Hive::CurrentUser, "K", "b", RegValue::string("new")));
    // The output of this step is captured only to keep it out of the test log.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(registry.get(Hive::CurrentUser, "K", "b"), RegValue::string("new"));
    EXPECT_FALSE(registry.get(Hive::CurrentUser, "K", "a"));

    std::string kept;
    for (const std::string &name : filesIn(dir / "home/.config/zel")) {
        if (name.rfind("user.reg.damaged-", 0) == 0)
            kept = name;
    }
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(readWholeFile(dir / "home/.config/zel/" + kept), damaged);
}

TEST_F(RegistryStore, WriteFailuresLeaveTheHiveAlone)
{
    // "file" is a regular file, so no path below it can ever be created.
    writeFile(dir / "file", "x");
    RegistryPaths blocked { dir / "file/machine.reg", dir / "file/user.reg" };
    Registry registry(blocked);
    EXPECT_FALSE(registry.canWrite(Hive::LocalMachine));
    EXPECT_FALSE(registry.set(Hive::LocalMachine, "K", "v", RegValue::dword(1)));
    // A Registry whose paths are empty cannot write either.
    EXPECT_FALSE(Registry(RegistryPaths {}).set(Hive::CurrentUser, "K", "v", RegValue::dword(1)));

    Registry good(paths);
    // canWrite counts missing folders as fine when they can be created.
    EXPECT_TRUE(good.canWrite(Hive::LocalMachine)); // folders not there yet, but creatable
    ASSERT_TRUE(good.set(Hive::LocalMachine, "K", "v", RegValue::dword(1)));
    EXPECT_TRUE(good.canWrite(Hive::LocalMachine));

    // Root bypasses permission bits, so the checks below would not hold.
    if (geteuid() == 0)
        GTEST_SKIP() << "permission checks do not apply to root";
    chmod(paths.machine.c_str(), 0444);
    EXPECT_FALSE(good.canWrite(Hive::LocalMachine));
    chmod(paths.machine.c_str(), 0644);
    // With the folder at 0555, a writable hive file still counts as not writable, and set fails.
    chmod((dir / "etc/zel").c_str(), 0555);
    EXPECT_FALSE(good.canWrite(Hive::LocalMachine));
    EXPECT_FALSE(good.set(Hive::LocalMachine, "K", "v", RegValue::dword(2)));
    chmod((dir / "etc/zel").c_str(), 0755);
    // The failed set left the earlier value in place.
    EXPECT_EQ(good.get(Hive::LocalMachine, "K", "v"), RegValue::dword(1));

    chmod(paths.machine.c_str(), 0000); // unreadable: reported, read as empty, never replaced
    testing::internal::CaptureStderr();
    // Unlike a damaged hive, an unreadable one is not replaced: both get and set fail, and the
    // message says "cannot be read".
    EXPECT_FALSE(good.get(Hive::LocalMachine, "K", "v"));
    EXPECT_FALSE(good.set(Hive::LocalMachine, "K", "w", RegValue::dword(3)));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be read"), std::string::npos);
    chmod(paths.machine.c_str(), 0644);
    EXPECT_EQ(good.get(Hive::LocalMachine, "K", "v"), RegValue::dword(1));
}

TEST_F(RegistryStore, ConcurrentWritersKeepEachOthersValues)
{
    // Four processes and four threads each write 20 values of their own under one key, 160 values
    // in all. If any writer saved a stale copy of the hive, it would drop values the others had
    // written.
    constexpr int kProcesses = 4, kThreads = 4, kWrites = 20;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // All children are forked while only the main thread exists; the threads start later.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Registry registry(paths);
            bool ok = true;
            for (int i = 0; i < kWrites; ++i)
                ok = registry.set(Hive::CurrentUser, "Software\\Race",
                         "p" + std::to_string(p) + "_" + std::to_string(i),
                         RegValue::dword(static_cast<uint32_t>(i)))
                    && ok;
            // _exit ends the child at once. The child never returns into the test body, so its
            // copy of the fixture never removes the shared folder, and gtest never reports results
            // from the child.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    std::vector<std::thread> threads;
    std::atomic<int> failures { 0 };
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Registry registry(paths); // each its own lock file descriptor, as separate writers
            for (int i = 0; i < kWrites; ++i) {
                if (!registry.set(Hive::CurrentUser, "Software\\Race",
                        "t" + std::to_string(t) + "_" + std::to_string(i),
                        RegValue::string(std::to_string(i))))
                    ++failures;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(failures.load(), 0);

    // A fresh reader after every writer has finished sees the combined file.
    const HiveData hive = Registry(paths).load(Hive::CurrentUser);
    for (int i = 0; i < kWrites; ++i) {
        for (int p = 0; p < kProcesses; ++p)
            EXPECT_EQ(hive.get("Software\\Race", "p" + std::to_string(p) + "_" + std::to_string(i)),
                RegValue::dword(static_cast<uint32_t>(i)));
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(hive.get("Software\\Race", "t" + std::to_string(t) + "_" + std::to_string(i)),
                RegValue::string(std::to_string(i)));
    }
}

TEST_F(RegistryStore, ImportWritesEachNamedHive)
{
    Registry registry(paths);
    // This earlier value must survive the import, because the import adds to the hive and does not
    // replace it.
    ASSERT_TRUE(registry.set(Hive::CurrentUser, "Software\\Keep", "k", RegValue::dword(1)));
    std::string error;
    // The text names both roots, and each block goes into its own hive file.
    ASSERT_TRUE(registry.importText(std::string(kHeader)
            + "[HKEY_LOCAL_MACHINE\\Software\\Tarnhelm\\Quillon\\Browser]\n"
              "\"KioskMode\"=\"TRUE\"\n\n"
              "[HKEY_CURRENT_USER\\Software\\Tarnhelm\\ZEL]\n"
              "\"INI_Path\"=\"/srv/ZEL.ini\"\n",
        &error))
        << error;
    EXPECT_EQ(registry.get(Hive::LocalMachine, "Software\\Tarnhelm\\Quillon\\Browser", "KioskMode"),
        RegValue::string("TRUE"));
    EXPECT_EQ(registry.get(Hive::CurrentUser, "Software\\Tarnhelm\\ZEL", "INI_Path"),
        RegValue::string("/srv/ZEL.ini"));
    EXPECT_EQ(registry.get(Hive::CurrentUser, "Software\\Keep", "k"), RegValue::dword(1));

    // A text naming only the user hive does not create the machine hive file.
    TempDir other;
    RegistryPaths fresh { other / "m/machine.reg", other / "u/user.reg" };
    ASSERT_TRUE(Registry(fresh).importText(
        std::string(kHeader) + "[HKEY_CURRENT_USER\\K]\n\"a\"=\"b\"\n", &error));
    EXPECT_FALSE(fileExists(fresh.machine));

    // Text without a header is refused, and the reason is written to error.
    EXPECT_FALSE(registry.importText("nonsense", &error));
    EXPECT_NE(error.find("not a registry file"), std::string::npos);
}

TEST(RegistryPathsTest, FromTheEnvironment)
{
    // Sets or unsets a variable. The saved values are restored at the end so later tests see the
    // original environment.
    auto withEnv = [](const char *name, const char *value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    const char *names[] = { "ZEL_REGISTRY_DIR", "XDG_CONFIG_HOME", "HOME" };
    std::vector<std::optional<std::string>> saved;
    for (const char *name : names)
        saved.push_back(getenv(name) ? std::optional<std::string>(getenv(name)) : std::nullopt);

    withEnv("ZEL_REGISTRY_DIR", "/srv/reg");
    RegistryPaths p = RegistryPaths::fromEnvironment();
    EXPECT_EQ(p.machine, "/srv/reg/machine.reg");
    EXPECT_EQ(p.user, "/srv/reg/user.reg");
    // of() returns a reference to the member itself, not to a copy.
    EXPECT_EQ(&p.of(Hive::LocalMachine), &p.machine);

    // getcwd with a null buffer allocates the string, which is freed below. A relative
    // ZEL_REGISTRY_DIR is resolved against this folder.
    char *cwd = getcwd(nullptr, 0);
    withEnv("ZEL_REGISTRY_DIR", "reg");
    EXPECT_EQ(RegistryPaths::fromEnvironment().user, std::string(cwd) + "/reg/user.reg");
    std::free(cwd);

    withEnv("ZEL_REGISTRY_DIR", nullptr);
    withEnv("HOME", "/home/kiosk");
    withEnv("XDG_CONFIG_HOME", "/cfg");
    p = RegistryPaths::fromEnvironment();
    // Without ZEL_REGISTRY_DIR, the machine hive sits under /etc/zel and the user hive under
    // XDG_CONFIG_HOME/zel.
    EXPECT_EQ(p.machine, "/etc/zel/machine.reg");
    EXPECT_EQ(p.user, "/cfg/zel/user.reg");
    // A relative XDG_CONFIG_HOME is ignored and treated like an unset one, falling back to
    // HOME/.config.
    withEnv("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(RegistryPaths::fromEnvironment().user, "/home/kiosk/.config/zel/user.reg");
    withEnv("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(RegistryPaths::fromEnvironment().user, "/home/kiosk/.config/zel/user.reg");

    // Puts every variable back, unsetting those that were not set before.
    for (size_t i = 0; i < saved.size(); ++i)
        withEnv(names[i], saved[i] ? saved[i]->c_str() : nullptr);
}

} // namespace
