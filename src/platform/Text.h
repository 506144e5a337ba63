// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// Small text helpers shared by every layer. All of them treat text as bytes and know only ASCII
// letters: names in INI files, registry keys, switches and addresses compare the same whatever
// the process locale is (the UI sets one from the environment).
namespace zel::platform {

// Compares without regard to the case of ASCII letters; other bytes must be equal.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// "A".."Z" become "a".."z"; every other byte (UTF-8 sequences too) stays as it is.
std::string toLowerAscii(std::string_view s);
void lowerAsciiInPlace(std::string &s);

// Replaces every occurrence of marker, from left to right; text put in is not searched again.
// An empty marker changes nothing.
void replaceAll(std::string &text, std::string_view marker, std::string_view with);

// Hands out the lines of a text one by one. A line ends at LF, which is not part of it (a CR
// before it is, for the caller to treat); a last line without LF counts; an empty text has
// no lines.
class LineReader {
public:
    explicit LineReader(std::string_view text)
        : m_text(text)
    {
    }
    bool next(std::string_view &line)
    {
        if (m_pos >= m_text.size())
            return false;
        size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos)
            end = m_text.size();
        line = m_text.substr(m_pos, end - m_pos);
        m_pos = end + 1;
        return true;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

} // namespace zel::platform
