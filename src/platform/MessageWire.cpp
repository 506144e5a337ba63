// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MessageWire.h"

#include "platform/Profile.h"

#include <algorithm>
#include <cstring>

namespace zel::platform {

namespace {

constexpr uint16_t kVersion = 1;
constexpr char kPostMagic[4] = { 'Z', 'E', 'L', 'P' };
constexpr char kRequestMagic[4] = { 'Z', 'E', 'L', 'C' };
constexpr char kAnswerMagic[4] = { 'Z', 'E', 'L', 'A' };

// Little-endian stores and loads, byte by byte, so the host's order never matters.
template <typename T> void put(std::byte *at, T value)
{
    // Works on the unsigned form of T so that shifting a negative lParam is well defined. Each
    // pass stores the lowest byte and drops it, so put<uint16_t>(at, 0x0102) stores 0x02 and then
    // 0x01.
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        at[i] = static_cast<std::byte>(bits & 0xFFu);
        bits = static_cast<decltype(bits)>(bits >> 8);
    }
}

template <typename T> T get(const std::byte *at)
{
    std::make_unsigned_t<T> bits = 0;
    // Walks from the highest byte down and shifts each one in, so the bytes 02 01 give 0x0102. The
    // cast back to T restores the sign of an int64_t.
    for (size_t i = sizeof(T); i-- > 0;)
        bits = static_cast<decltype(bits)>((bits << 8) | std::to_integer<uint8_t>(at[i]));
    return static_cast<T>(bits);
}

// Fills bytes 0..5 only. Bytes 6..7 stay free for the answer's flags and are zero in the other
// records.
void putMagic(std::byte *at, const char (&magic)[4])
{
    std::memcpy(at, magic, 4);
    put<uint16_t>(at + 4, kVersion);
}

bool hasMagic(const std::byte *at, const char (&magic)[4])
{
    return std::memcmp(at, magic, 4) == 0 && get<uint16_t>(at + 4) == kVersion;
}

} // namespace

// Post layout: bytes 0..5 magic and version, 8..11 message, 16..23 wParam, 24..31 lParam. The gaps
// at 6..7 and 12..15 stay zero because the array is value-initialised.
std::array<std::byte, kPostSize> encodePost(const PostedMessage &message)
{
    std::array<std::byte, kPostSize> out {};
    putMagic(out.data(), kPostMagic);
    put<uint32_t>(out.data() + 8, message.message);
    put<uint64_t>(out.data() + 16, message.wParam);
    put<int64_t>(out.data() + 24, message.lParam);
    return out;
}

std::optional<PostedMessage> decodePost(std::span<const std::byte> datagram)
{
    // A datagram of any other length is refused, even if its first bytes look right.
    if (datagram.size() != kPostSize || !hasMagic(datagram.data(), kPostMagic))
        return std::nullopt;
    PostedMessage message;
    message.message = get<uint32_t>(datagram.data() + 8);
    message.wParam = get<uint64_t>(datagram.data() + 16);
    message.lParam = get<int64_t>(datagram.data() + 24);
    return message;
}

std::vector<std::byte> encodeCopyDataRequest(uint64_t code, std::span<const std::byte> data)
{
    // The empty vector marks the refusal, since a valid request is never shorter than its 20-byte
    // header.
    if (data.size() > kMaxCopyData)
        return {};
    // Header layout: bytes 0..5 magic and version, 8..15 code, 16..19 data length, and the data
    // follows from byte 20. Bytes 6..7 stay zero.
    std::vector<std::byte> out(kCopyDataHeaderSize + data.size());
    putMagic(out.data(), kRequestMagic);
    put<uint64_t>(out.data() + 8, code);
    put<uint32_t>(out.data() + 16, static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), out.begin() + kCopyDataHeaderSize);
    return out;
}

std::optional<CopyDataHeader> decodeCopyDataHeader(std::span<const std::byte> header)
{
    // Only a minimum size is required, so the caller may pass the whole request; bytes past the
    // header are ignored.
    if (header.size() < kCopyDataHeaderSize || !hasMagic(header.data(), kRequestMagic))
        return std::nullopt;
    return CopyDataHeader { get<uint64_t>(header.data() + 8), get<uint32_t>(header.data() + 16) };
}

std::array<std::byte, kAnswerSize> encodeAnswer(bool handled, int64_t result)
{
    std::array<std::byte, kAnswerSize> out {};
    putMagic(out.data(), kAnswerMagic);
    // Flags sit in bytes 6..7, right after the version.
    put<uint16_t>(out.data() + 6, handled ? 1 : 0);
    put<int64_t>(out.data() + 8, result);
    return out;
}

std::optional<std::pair<bool, int64_t>> decodeAnswer(std::span<const std::byte> answer)
{
    if (answer.size() != kAnswerSize || !hasMagic(answer.data(), kAnswerMagic))
        return std::nullopt;
    return std::pair { (get<uint16_t>(answer.data() + 6) & 1u) != 0,
        get<int64_t>(answer.data() + 8) };
}

std::vector<std::byte> utf16Buffer(std::string_view utf8, size_t bufferChars)
{
    std::vector<std::byte> out(bufferChars * 2);
    if (bufferChars == 0)
        return out;
    const std::string units = utf8ToUtf16le(utf8);
    // count is in UTF-16 units, and one place is kept back for the terminator. With 300 units and
    // bufferChars 260, count is 259 and unit 259 stays zero; with bufferChars 1, only the
    // terminator remains.
    size_t count = std::min(units.size() / 2, bufferChars - 1);
    // A high surrogate as the last unit kept would stand without its second half.
    if (count > 0 && count < units.size() / 2) {
        // This runs only when the text was cut (count below the total units). It rebuilds unit
        // count-1 from its two little-endian bytes.
        const auto last = static_cast<uint16_t>(static_cast<uint8_t>(units[2 * count - 2])
            | static_cast<uint8_t>(units[2 * count - 1]) << 8);
        if (last >= 0xD800 && last <= 0xDBFF)
            --count;
    }
    std::memcpy(out.data(), units.data(), count * 2);
    return out;
}

std::optional<std::string> textFromUtf16Buffer(std::span<const std::byte> data)
{
    // Steps by whole units from the start, so a trailing odd byte is never read as half a
    // terminator.
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        if (data[i] == std::byte { 0 } && data[i + 1] == std::byte { 0 })
            return utf16leToUtf8(std::string_view(reinterpret_cast<const char *>(data.data()), i));
    }
    return std::nullopt;
}

} // namespace zel::platform
