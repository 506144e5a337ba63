// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Text.h"

#include <cstdint>
#include <cstring>

namespace zel::platform {

namespace {

char lowerAsciiChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAsciiChar(a[i]) != lowerAsciiChar(b[i]))
            return false;
    }
    return true;
}

void lowerAsciiInPlace(std::string &s)
{
    // Eight bytes at a time: every list check lowers its whole text, and texts can be long.
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t high = 0x8080808080808080ull;
    char *p = s.data();
    size_t n = s.size();
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        const uint64_t seven = w & ~high; // each byte without its top bit
        const uint64_t atLeastA = seven + ones * (0x80 - 'A'); // top bit: byte >= 'A'
        const uint64_t aboveZ = seven + ones * (0x80 - 'Z' - 1); // top bit: byte > 'Z'
        const uint64_t upper = atLeastA & ~aboveZ & ~w & high; // and an ASCII byte
        w |= upper >> 2; // 0x80 >> 2 is the case bit
        std::memcpy(p, &w, 8);
        p += 8;
        n -= 8;
    }
    for (; n > 0; --n, ++p)
        *p = lowerAsciiChar(*p);
}

std::string toLowerAscii(std::string_view s)
{
    std::string out(s);
    lowerAsciiInPlace(out);
    return out;
}

void replaceAll(std::string &text, std::string_view marker, std::string_view with)
{
    if (marker.empty())
        return;
    for (size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + with.size()))
        text.replace(at, marker.size(), with);
}

} // namespace zel::platform
