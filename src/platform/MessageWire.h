// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The records that travel between processes on the message bus (MessageBus.h), as pure
// functions: no descriptor, no file. All integers are little-endian; docs/message-bus.md has the
// byte tables. A decoder never reads beyond the span it is given and never trusts a declared
// length: the caller checks it against kMaxCopyData.
namespace zel::platform {

// The largest data block a send-copydata request may carry.
constexpr uint32_t kMaxCopyData = 65536;

constexpr size_t kPostSize = 32;
constexpr size_t kCopyDataHeaderSize = 20;
constexpr size_t kAnswerSize = 16;

// A posted message: the message number and its two parameters.
struct PostedMessage {
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    bool operator==(const PostedMessage &) const = default;
};

// The one datagram of a post: "ZELP", version 1, the message and its parameters; the reserved
// fields are zero.
std::array<std::byte, kPostSize> encodePost(const PostedMessage &message);
// nullopt unless the datagram is exactly kPostSize bytes with the magic "ZELP" and version 1.
// The reserved fields are not looked at.
std::optional<PostedMessage> decodePost(std::span<const std::byte> datagram);

// A whole send-copydata request: the header ("ZELC", version 1, code, length) and the data.
// Data longer than kMaxCopyData gives an empty vector (no receiver would take it); any valid
// request is at least kCopyDataHeaderSize bytes, so empty means refused.
std::vector<std::byte> encodeCopyDataRequest(uint64_t code, std::span<const std::byte> data);

struct CopyDataHeader {
    uint64_t code = 0;
    uint32_t length = 0; // as declared by the sender; checked by the caller against kMaxCopyData
};
// Reads the first kCopyDataHeaderSize bytes of a request. nullopt when fewer bytes are given or
// the magic or version is wrong.
std::optional<CopyDataHeader> decodeCopyDataHeader(std::span<const std::byte> header);

// The answer to a request: "ZELA", version 1, flags (bit 0: a handler took it) and the result.
std::array<std::byte, kAnswerSize> encodeAnswer(bool handled, int64_t result);
// {handled, result}; nullopt unless exactly kAnswerSize bytes with the magic "ZELA" and
// version 1. Flag bits other than bit 0 are not looked at.
std::optional<std::pair<bool, int64_t>> decodeAnswer(std::span<const std::byte> answer);

// The text commands' data block: a zero-terminated UTF-16LE text in a zero-filled buffer of
// bufferChars characters (2 * bufferChars bytes; 520 bytes for the default 260). A text that
// does not fit is cut after bufferChars - 1 units, one unit earlier when the cut would leave the
// first half of a surrogate pair, so the terminator always fits. bufferChars 0 gives no bytes.
std::vector<std::byte> utf16Buffer(std::string_view utf8, size_t bufferChars = 260);
// The UTF-8 text of such a block up to its first zero unit (unpaired surrogates become U+FFFD).
// nullopt when no whole zero unit lies within the data: the declared size is never trusted, and
// a text without its terminator is no valid input.
std::optional<std::string> textFromUtf16Buffer(std::span<const std::byte> data);

} // namespace zel::platform
