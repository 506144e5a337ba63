// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "config/Configuration.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zel::test {

// A private folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zeltest-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern + "/";
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return m_path; } // ends in "/"

    // Writes a file (creating its folders) and returns its full path.
    std::string write(const std::string &name, const std::string &contents) const
    {
        const std::string full = m_path + name;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << contents;
        return full;
    }

private:
    std::string m_path;
};

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A program folder, an INI beside it, two hive files and a fake environment, all in one
// temporary folder, and a configuration object reading through them.
class ConfigWorld {
public:
    ConfigWorld()
        : appFolder(dir.path() + "app/")
        , iniPath(appFolder + "ZEL.ini")
        , registryPaths { dir.path() + "reg/machine.reg", dir.path() + "reg/user.reg" }
    {
        std::filesystem::create_directories(appFolder);
        std::filesystem::create_directories(dir.path() + "reg");
    }

    ConfigEnvironment environment()
    {
        ConfigEnvironment e;
        e.registry = platform::Registry(registryPaths);
        e.environment = [this](std::string_view name) -> std::optional<std::string> {
            auto it = env.find(std::string(name));
            if (it == env.end())
                return std::nullopt;
            return it->second;
        };
        e.fileExists = [](const std::string &path) { return platform::fileExists(path); };
        e.programFolder = appFolder;
        e.warning = [this](const std::string &text) { warnings.push_back(text); };
        return e;
    }

    CZELConfiguration make()
    {
        CZELConfiguration c(environment());
        c.AppPath = appFolder + "zel";
        c.AppFolder = appFolder;
        c.IniPath = iniPath;
        return c;
    }

    // Writes the INI and reads it into a fresh configuration object.
    CZELConfiguration read(const std::string &ini)
    {
        writeIni(ini);
        CZELConfiguration c = make();
        c.ReadINI();
        return c;
    }

    void writeIni(const std::string &ini) { std::ofstream(iniPath, std::ios::binary) << ini; }

    // Writes a hive file: `body` is the .reg text after the header line.
    void writeHive(platform::Hive hive, const std::string &body)
    {
        std::ofstream(registryPaths.of(hive), std::ios::binary)
            << "Windows Registry Editor Version 5.00\r\n\r\n"
            << body;
    }

    TempDir dir;
    std::string appFolder;
    std::string iniPath;
    platform::RegistryPaths registryPaths;
    std::map<std::string, std::string> env;
    std::vector<std::string> warnings;
};

} // namespace zel::test
