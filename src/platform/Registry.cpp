// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Registry.h"

#include "platform/Files.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zel::platform {

namespace {

// --- files -------------------------------------------------------------------------------------

std::mutex g_reportedMutex;
// Guarded by g_reportedMutex; a path stays in the set until a successful rewrite calls
// forgetReport.
std::set<std::string> g_reported; // hive files already reported in this process

// Only the first caller for a path writes the message; stderr is written outside the lock.
void reportOnce(const std::string &path, const std::string &message)
{
    {
        std::lock_guard lock(g_reportedMutex);
        if (!g_reported.insert(path).second)
            return;
    }
    const std::string line = message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void forgetReport(const std::string &path)
{
    std::lock_guard lock(g_reportedMutex);
    g_reported.erase(path);
}

struct HiveFile {
    // Missing reads as an empty hive and may be created; Damaged reads as empty but its bytes are
    // kept; Unreadable reads as empty and is never replaced.
    enum State { Missing, Good, Damaged, Unreadable } state = Missing;
    HiveData data;
    std::string bytes; // what was read (kept for a damaged file)
    std::string error;
    int errorNumber = 0;
};

HiveFile readHiveFile(const std::string &path, Hive hive)
{
    HiveFile file;
    auto bytes = readWholeFile(path);
    if (!bytes) {
        // errno as left by the failed read: a missing file or folder is Missing, any other error
        // is Unreadable.
        file.errorNumber = errno;
        file.state
            = (errno == ENOENT || errno == ENOTDIR) ? HiveFile::Missing : HiveFile::Unreadable;
        return file;
    }
    file.bytes = std::move(*bytes);
    // A hive file holds its own root only; keys of any other root in it are ignored.
    if (!file.data.import(file.bytes, hive, &file.error)) {
        file.data = HiveData();
        file.state = HiveFile::Damaged;
        return file;
    }
    file.state = HiveFile::Good;
    return file;
}

HiveFile readAndReport(const std::string &path, Hive hive)
{
    HiveFile file = readHiveFile(path, hive);
    if (file.state == HiveFile::Damaged) {
        reportOnce(path,
            "Registry file \"" + path + "\" is damaged (" + file.error
                + "); it reads as empty. The next change to it keeps it as \"" + path
                + ".damaged-<time>\".");
    } else if (file.state == HiveFile::Unreadable) {
        reportOnce(path,
            "Registry file \"" + path + "\" cannot be read (" + std::strerror(file.errorNumber)
                + "); it reads as empty.");
    }
    return file;
}

// Creates the missing folders of path (which ends in "/") with the given mode.
bool ensureFolder(const std::string &folder, mode_t mode)
{
    // For "/a/b/" this creates "/a" and "/a/b" in turn; EEXIST is ignored, so existing folders
    // keep their mode.
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos < folder.size() && folder[pos] != '/')
            continue;
        const std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st { };
    // EEXIST would also hide a file of that name, so the end is checked to be a folder.
    if (::stat(folder.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// Keeps the bytes of a damaged hive beside it before the hive is replaced.
bool keepDamaged(const std::string &path, std::string_view bytes, mode_t mode)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    // O_EXCL never overwrites an earlier copy; a name taken in the same second gets "-1", "-2" and
    // so on, up to 999 tries.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name = path + ".damaged-" + stamp;
        if (attempt) {
            // Appended in two steps: g++ 12 at -O3 reports a false -Wrestrict for "-" + to_string.
            name += '-';
            name += std::to_string(attempt);
        }
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
        // close and unlink may change errno, so the error of the write or fsync is saved and
        // restored.
        const int saved = errno;
        ::close(fd);
        if (!ok) {
            ::unlink(name.c_str());
            errno = saved;
        }
        return ok;
    }
    errno = EEXIST;
    return false;
}

std::string envOrEmpty(const char *name)
{
    const char *value = std::getenv(name);
    // An unset variable and an empty one give the same result.
    return value ? std::string(value) : std::string();
}

} // namespace

// --- Registry ----------------------------------------------------------------------------------

RegistryPaths RegistryPaths::fromEnvironment()
{
    RegistryPaths paths;
    // When set, both hive files live in that one folder.
    std::string dir = envOrEmpty("ZEL_REGISTRY_DIR");
    if (!dir.empty()) {
        if (dir.front() != '/') {
            // Made absolute now, so that a later change of the working folder changes nothing.
            if (char *cwd = ::getcwd(nullptr, 0)) {
                dir = std::string(cwd) + "/" + dir;
                std::free(cwd);
            }
        }
        // If getcwd failed, dir is still relative, and modifyHive then refuses every write with
        // EINVAL.
        const std::string base = dir.back() == '/' ? dir : dir + "/";
        paths.machine = base + "machine.reg";
        paths.user = base + "user.reg";
        return paths;
    }
    paths.machine = "/etc/zel/machine.reg";
    std::string config = envOrEmpty("XDG_CONFIG_HOME");
    // Without a usable XDG_CONFIG_HOME the user hive goes under the home folder's ".config".
    if (config.empty() || config.front() != '/') { // a relative value is to be ignored
        const std::string home = homeFolder();
        if (home.empty())
            return paths; // no user hive: reads are empty, writes fail
        config = home + "/.config";
    }
    paths.user = config + "/zel/user.reg";
    return paths;
}

Registry::Registry(RegistryPaths paths)
    : m_paths(std::move(paths))
{
}

Registry Registry::fromEnvironment()
{
    return Registry(RegistryPaths::fromEnvironment());
}

HiveData Registry::load(Hive hive) const
{
    // Each call reads the file anew and takes no lock; no copy is kept between calls.
    const std::string &path = m_paths.of(hive);
    if (path.empty())
        return {};
    return readAndReport(path, hive).data;
}

std::optional<RegValue> Registry::get(Hive hive, std::string_view key, std::string_view name) const
{
    return load(hive).get(key, name);
}

bool Registry::keyExists(Hive hive, std::string_view key) const
{
    return load(hive).keyExists(key);
}

bool Registry::canWrite(Hive hive) const
{
    const std::string &path = m_paths.of(hive);
    if (path.empty())
        return false;
    struct stat st { };
    // An existing file must be writable by the effective ids; a missing one is checked through its
    // folder below.
    if (::stat(path.c_str(), &st) == 0
        && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    // The file is replaced by a rename, so its folder (or, before it exists, the nearest folder
    // that does) must be writable too.
    std::string folder = folderOf(path);
    // Walks up from the file's folder to the nearest one that exists, e.g. "/home/u/.config/" when
    // "zel" does not exist yet.
    while (folder.size() > 1) {
        folder.pop_back(); // the trailing "/"
        if (::stat(folder.c_str(), &st) == 0)
            return S_ISDIR(st.st_mode)
                && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
        if (errno != ENOENT)
            return false; // e.g. a file where a folder should be
        folder = folderOf(folder);
    }
    return ::faccessat(AT_FDCWD, "/", W_OK | X_OK, AT_EACCESS) == 0;
}

namespace {

// One locked read-modify-replace of a hive file. change returns false (errno set) to write
// nothing.
bool modifyHive(const std::string &path, Hive hive, const std::function<bool(HiveData &)> &change)
{
    // A relative path would follow the working folder, so it is refused.
    if (path.empty() || path.front() != '/') {
        errno = EINVAL;
        return false;
    }
    const mode_t fileMode = hive == Hive::CurrentUser ? 0600 : 0644;
    if (!ensureFolder(folderOf(path), hive == Hive::CurrentUser ? 0700 : 0755))
        return false;

    // The lock sits on a separate file because the hive file itself is replaced on each write, and
    // a lock on the old file would not hold writers of the new one off.
    const int lockFd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, fileMode);
    if (lockFd < 0)
        return false;
    // flock is retried when a signal interrupts the wait.
    while (::flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int saved = errno;
            ::close(lockFd);
            errno = saved;
            return false;
        }
    }
    // Closing lockFd releases the lock, so every failure path after this point goes through here.
    auto fail = [lockFd](int error) {
        ::close(lockFd);
        errno = error;
        return false;
    };

    // Read under the lock, so change sees the latest contents written by any other process.
    HiveFile file = readAndReport(path, hive);
    if (file.state == HiveFile::Unreadable)
        return fail(file.errorNumber); // never replace what could not be read
    if (!change(file.data))
        return fail(errno);

    mode_t mode = fileMode;
    struct stat st { };
    // The damaged copy takes the permission bits of the current file, or fileMode if it cannot be
    // read.
    if (::stat(path.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    // If the damaged bytes cannot be kept, nothing is replaced.
    if (file.state == HiveFile::Damaged && !keepDamaged(path, file.bytes, mode))
        return fail(errno);
    if (!writeFileAtomically(path, file.data.exportText(hive), fileMode))
        return fail(errno);
    ::close(lockFd); // releases the lock
    if (file.state == HiveFile::Damaged)
        forgetReport(path); // a new damage is worth a new message
    return true;
}

} // namespace

bool Registry::set(Hive hive, std::string_view key, std::string_view name, const RegValue &value)
{
    // Checked before modifyHive, so bad input creates no folder or lock file and gives EINVAL.
    if (!HiveData::isValidKeyPath(key) || !HiveData::isValidValueName(name)) {
        errno = EINVAL;
        return false;
    }
    return modifyHive(
        m_paths.of(hive), hive, [&](HiveData &data) { return data.set(key, name, value); });
}

bool Registry::deleteValue(Hive hive, std::string_view key, std::string_view name)
{
    return modifyHive(m_paths.of(hive), hive, [&](HiveData &data) {
        if (data.deleteValue(key, name))
            return true;
        // Nothing to remove leaves the file unchanged and fails with ENOENT.
        errno = ENOENT;
        return false;
    });
}

bool Registry::deleteKey(Hive hive, std::string_view key)
{
    // The root cannot be deleted; "\\" normalises to "" too.
    if (normalizeKeyPath(key).empty()) {
        errno = EINVAL;
        return false;
    }
    return modifyHive(m_paths.of(hive), hive, [&](HiveData &data) {
        if (data.deleteKey(key))
            return true;
        errno = ENOENT;
        return false;
    });
}

bool Registry::createKey(Hive hive, std::string_view key)
{
    if (!HiveData::isValidKeyPath(key)) {
        errno = EINVAL;
        return false;
    }
    // The hive is rewritten even when the key already exists.
    return modifyHive(m_paths.of(hive), hive, [&](HiveData &data) { return data.createKey(key); });
}

bool Registry::importText(std::string_view bytes, std::string *error)
{
    // The whole text is parsed first, so a text that is not a .reg file writes no hive.
    const std::optional<std::vector<Hive>> hives = hivesNamedIn(bytes, error);
    if (!hives)
        return false;
    // Each hive is changed in its own locked step, so if the second fails the first keeps its
    // change.
    for (Hive hive : *hives) {
        const std::string &path = m_paths.of(hive);
        const bool ok = modifyHive(
            path, hive, [&](HiveData &data) { return data.import(bytes, hive, nullptr); });
        if (!ok) {
            if (error)
                *error = "cannot write \"" + path + "\": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool Registry::update(Hive hive, const std::function<bool(HiveData &)> &change)
{
    // change runs under the lock on the freshly read hive; returning false with errno set writes
    // nothing.
    return modifyHive(m_paths.of(hive), hive, change);
}

} // namespace zel::platform
