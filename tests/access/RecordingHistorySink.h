// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "access/HistoryLog.h"

namespace zel::test {

// A history sink that keeps the lines it is given instead of writing a file, so that decision
// tests see what was logged without touching the file system. It applies the same gate as the
// program's log (historyLineWanted): a line the file would not get is not recorded either.
class RecordingHistorySink : public HistorySink {
public:
    struct Line {
        std::string fileName;
        std::string text;
        std::string tag;
        bool force = false;
    };

    explicit RecordingHistorySink(const CZELConfiguration &config)
        : m_config(config)
    {
    }

    void WriteHistoryLine(const std::string &fileName, std::string_view text, std::string_view tag,
        bool force = false) const override
    {
        if (historyLineWanted(m_config, force))
            m_lines.push_back({ fileName, std::string(text), std::string(tag), force });
    }

    const std::vector<Line> &lines() const { return m_lines; }

    // "tag text" of every line, for comparing with a table; a line for any file but
    // expectedFile is marked so that a wrong file name shows in the comparison.
    std::vector<std::string> tagsAndTexts(const std::string &expectedFile) const
    {
        std::vector<std::string> out;
        for (const Line &line : m_lines) {
            std::string entry = line.tag + " " + line.text;
            if (line.fileName != expectedFile)
                entry += " (to " + line.fileName + ")";
            out.push_back(std::move(entry));
        }
        return out;
    }

private:
    const CZELConfiguration &m_config;
    mutable std::vector<Line> m_lines;
};

} // namespace zel::test
