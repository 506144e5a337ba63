// SPDX-License-Identifier: GPL-3.0-or-later
// The program the launch tests start. It reports what it was started with to the file named by
// ZEL_CHILD_OUT (its own argv is what is under test, so it takes its settings from the
// environment): its pid, every argv entry, the descriptors it inherited and its signal mask and
// ignored signals. The report appears whole (written beside, then renamed) once the child is
// about to end. ZEL_CHILD_GO names a file to wait for first (up to 10 s), ZEL_CHILD_SLEEP_MS a
// pause before the report.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char **argv)
{
    const char *out = std::getenv("ZEL_CHILD_OUT");
    if (!out)
        return 2;
    if (const char *go = std::getenv("ZEL_CHILD_GO")) {
        for (int i = 0; i < 1000 && ::access(go, F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (const char *sleep = std::getenv("ZEL_CHILD_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep)));

    std::ostringstream report;
    report << "pid=" << ::getpid() << '\n';
    for (int i = 0; i < argc; ++i)
        report << "arg=" << argv[i] << '\n';
    if (DIR *fds = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(fds)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == ::dirfd(fds))
                continue;
            report << "fd=" << entry->d_name << '\n';
        }
        ::closedir(fds);
    }
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0)
            report << line << '\n';
    }

    const std::string temporary = std::string(out) + ".part";
    std::ofstream(temporary) << report.str();
    return std::rename(temporary.c_str(), out) == 0 ? 0 : 1;
}
