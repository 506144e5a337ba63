// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zel::test {

// The program of tests/platform/child/LaunchChild.cpp (built beside the tests).
inline const std::string kLaunchChild = ZEL_LAUNCH_CHILD;

// What the launch child reported about itself.
struct ChildReport {
    bool found = false;
    int pid = 0;
    std::vector<std::string> argv;
    std::vector<int> descriptors;
    std::string blocked; // SigBlk, hexadecimal
    std::string ignored; // SigIgn, hexadecimal
};

// Waits for a file to appear, up to `timeout`.
inline bool waitForFile(
    const std::string &path, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (::access(path.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Reads the report now (found is false when there is none yet).
inline ChildReport readChildReport(const std::string &path)
{
    ChildReport report;
    std::ifstream in(path);
    if (!in)
        return report;
    report.found = true;
    const auto value = [](const std::string &line, size_t from) {
        const size_t start = line.find_first_not_of(" \t", from);
        return start == std::string::npos ? std::string() : line.substr(start);
    };
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("pid=", 0) == 0)
            report.pid = std::stoi(line.substr(4));
        else if (line.rfind("arg=", 0) == 0)
            report.argv.push_back(line.substr(4));
        else if (line.rfind("fd=", 0) == 0)
            report.descriptors.push_back(std::stoi(line.substr(3)));
        else if (line.rfind("SigBlk:", 0) == 0)
            report.blocked = value(line, 7);
        else if (line.rfind("SigIgn:", 0) == 0)
            report.ignored = value(line, 7);
    }
    return report;
}

// Waits for the report, then reads it.
inline ChildReport awaitChildReport(const std::string &path)
{
    waitForFile(path);
    return readChildReport(path);
}

} // namespace zel::test
