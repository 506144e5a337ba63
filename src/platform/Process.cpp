// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include "platform/CommandLine.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <signal.h>
#include <spawn.h>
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

std::atomic<pid_t> g_foregroundChild { 0 };
volatile std::sig_atomic_t g_foregroundStop = 0;
constexpr int kStopSignals[] = { SIGTERM, SIGINT, SIGHUP };

extern "C" void passStopSignalOn(int signal)
{
    g_foregroundStop = signal;
    const pid_t child = g_foregroundChild.load();
    if (child > 0)
        ::kill(child, signal);
}

} // namespace

ForegroundRun RunInForeground(const std::vector<std::string> &argv)
{
    ForegroundRun run;
    if (argv.empty() || argv.front().empty())
        return run;
    std::vector<char *> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string &argument : argv)
        pointers.push_back(const_cast<char *>(argument.c_str()));
    pointers.push_back(nullptr);

    // The stop signals wait until the child's pid is known, so none is lost in between.
    sigset_t stopSet;
    sigemptyset(&stopSet);
    for (const int signal : kStopSignals)
        sigaddset(&stopSet, signal);
    sigset_t previousMask;
    ::pthread_sigmask(SIG_BLOCK, &stopSet, &previousMask);
    struct sigaction pass { };
    pass.sa_handler = passStopSignalOn;
    sigemptyset(&pass.sa_mask);
    struct sigaction previous[std::size(kStopSignals)] {};
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &pass, &previous[i]);
    g_foregroundStop = 0;

    const SpawnSettings settings;
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, pointers.front(), settings.actions(),
        settings.attributes(), pointers.data(), environ);
    if (error == 0) {
        run.started = true;
        g_foregroundChild.store(pid);
    }
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);

    if (run.started) {
        while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) { }
        g_foregroundChild.store(0);
    }
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &previous[i], nullptr);
    run.stopSignal = g_foregroundStop;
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
