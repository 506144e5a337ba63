// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include "platform/CommandLine.h"
#include "platform/StopSignals.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace zel {

namespace {

bool isExecutableFile(const std::string &path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
        && ::access(path.c_str(), X_OK) == 0;
}

// The executable file a name stands for: the name itself when it holds a "/", else the first
// executable file of that name in a PATH folder (an empty PATH entry is the working folder).
std::string findExecutable(const std::string &name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return isExecutableFile(name) ? name : std::string();
    const char *path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        std::string candidate(folder.empty() ? std::string_view(".") : folder);
        candidate.append(1, '/').append(name);
        if (isExecutableFile(candidate))
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        rest.remove_prefix(colon + 1);
    }
}

class SpawnSettings {
public:
    SpawnSettings()
    {
        ::posix_spawn_file_actions_init(&m_actions);
        // Descriptors opened without O_CLOEXEC (ours or a library's) stay with us.
        ::posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);

        ::posix_spawnattr_init(&m_attributes);
        // Whatever the caller's thread blocks or the program ignores (SIGPIPE is a classic)
        // is not the started program's business.
        sigset_t all;
        sigfillset(&all);
        ::posix_spawnattr_setsigdefault(&m_attributes, &all);
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigmask(&m_attributes, &none);
        ::posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnSettings()
    {
        ::posix_spawnattr_destroy(&m_attributes);
        ::posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnSettings(const SpawnSettings &) = delete;
    SpawnSettings &operator=(const SpawnSettings &) = delete;

    const posix_spawn_file_actions_t *actions() const { return &m_actions; }
    const posix_spawnattr_t *attributes() const { return &m_attributes; }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

// Starts `file` with `argv`; with searchPath a name without "/" is looked up on PATH. The
// C library's posix_spawn returns only once the child has replaced itself with the program
// or failed to, and reports that failure, so a true result means the program runs.
bool spawn(const std::string &file, const std::vector<std::string> &argv, bool searchPath,
    bool waitForExit)
{
    if (file.empty() || argv.empty())
        return false;
    std::vector<char *> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string &argument : argv)
        pointers.push_back(const_cast<char *>(argument.c_str()));
    pointers.push_back(nullptr);

    const SpawnSettings settings;
    pid_t pid = 0;
    const int error = searchPath ? ::posix_spawnp(&pid, file.c_str(), settings.actions(),
                          settings.attributes(), pointers.data(), environ)
                                 : ::posix_spawn(&pid, file.c_str(), settings.actions(),
                                     settings.attributes(), pointers.data(), environ);
    if (error != 0)
        return false;

    const auto reap = [pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    };
    if (waitForExit)
        reap();
    else
        std::thread(reap).detach(); // the child may outlive any caller; it must not stay a zombie
    return true;
}

// The argv of a command line that starts with the program in quotes.
std::vector<std::string> quotedProgramLine(const std::string &program, const std::string &arguments)
{
    std::string line;
    line.reserve(program.size() + arguments.size() + 3);
    line.append(1, '"').append(program).append("\" ").append(arguments);
    return platform::splitCommandLine(line);
}

// How often the foreground wait looks at the child and the stop signals, and how long the
// session inside the child has to end before the child itself gets the stop signal.
constexpr int kForegroundPollMilliseconds = 50;
constexpr int kForegroundStopGraceSeconds = 15;

// The file a process runs, as the system resolves it ("" when it cannot be read).
std::string executableOf(const std::string &pid)
{
    std::error_code error;
    const std::filesystem::path file
        = std::filesystem::read_symlink("/proc/" + pid + "/exe", error);
    return error ? std::string() : file.string();
}

// The processes whose parent is `parent` and that run `program` (compared as resolved files).
std::vector<pid_t> childrenRunning(pid_t parent, const std::string &program)
{
    std::vector<pid_t> found;
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(program, error);
    if (error || wanted.empty())
        return found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat("/proc/" + name + "/stat");
        std::string text;
        std::getline(stat, text);
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        if (!(fields >> state >> ppid) || ppid != parent)
            continue;
        if (executableOf(name) == wanted.string())
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

} // namespace

ForegroundRun RunInForeground(const std::vector<std::string> &argv, const std::string &stopFirst)
{
    ForegroundRun run;
    if (argv.empty() || argv.front().empty())
        return run;
    std::vector<char *> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string &argument : argv)
        pointers.push_back(const_cast<char *>(argument.c_str()));
    pointers.push_back(nullptr);

    // From here on the stop signals wait in a pipe: none is lost before the child's pid is
    // known, and none ends us meanwhile.
    platform::StopSignalPipe stop;
    const SpawnSettings settings;
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, pointers.front(), settings.actions(),
        settings.attributes(), pointers.data(), environ);
    if (error != 0) {
        const std::vector<int> received = stop.takeSignals();
        run.stopSignal = received.empty() ? 0 : received.front();
        return run;
    }
    run.started = true;

    bool childSignalled = false;
    std::chrono::steady_clock::time_point stopAt;
    while (true) {
        const pid_t ended = ::waitpid(pid, &run.status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR))
            break;
        const int signal = stop.waitForSignal(kForegroundPollMilliseconds);
        if (signal != 0 && run.stopSignal == 0) {
            run.stopSignal = signal;
            stopAt = std::chrono::steady_clock::now();
            const std::vector<pid_t> inside
                = stopFirst.empty() ? std::vector<pid_t>() : childrenRunning(pid, stopFirst);
            for (const pid_t process : inside)
                ::kill(process, signal);
            if (inside.empty()) {
                ::kill(pid, signal);
                childSignalled = true;
            }
        } else if (signal != 0 && !childSignalled) {
            // Asked again: no more waiting for the session inside.
            ::kill(pid, signal);
            childSignalled = true;
        }
        if (run.stopSignal != 0 && !childSignalled
            && std::chrono::steady_clock::now() - stopAt
                > std::chrono::seconds(kForegroundStopGraceSeconds)) {
            ::kill(pid, run.stopSignal);
            childSignalled = true;
        }
    }
    return run;
}

bool LaunchProgram(
    const std::string &program, const std::string &arguments, const LaunchOptions &options)
{
    if (options.useShell) {
        const std::string executable = findExecutable(program);
        if (!executable.empty()) {
            std::vector<std::string> argv = quotedProgramLine(program, arguments);
            return spawn(executable, argv, false, false);
        }
        return spawn("xdg-open", { "xdg-open", program }, true, false);
    }

    if (options.separatePaths) {
        std::vector<std::string> argv = platform::splitCommandLine(arguments);
        if (argv.empty())
            argv.push_back(program);
        return spawn(program, argv, false, options.waitForExit);
    }

    const std::vector<std::string> argv = quotedProgramLine(program, arguments);
    if (argv.empty())
        return false;
    return spawn(argv.front(), argv, true, options.waitForExit);
}

} // namespace zel
