// SPDX-License-Identifier: GPL-3.0-or-later
// Records from other processes on the message bus: any bytes must decode without reading past
// them, and what decodes must encode back to the same fields.
#include "platform/MessageWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

using namespace zel::platform;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Bytes outside the reserved fields are kept by a decode and encode.
bool sameExceptReserved(std::span<const std::byte> a, std::span<const std::byte> b,
    std::initializer_list<std::pair<size_t, size_t>> reserved)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        bool skip = false;
        for (const auto &[from, to] : reserved)
            skip = skip || (i >= from && i < to);
        if (!skip && a[i] != b[i])
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte *>(data), size);

    if (const auto post = decodePost(bytes)) {
        check(size == kPostSize);
        check(sameExceptReserved(bytes, encodePost(*post), { { 6, 8 }, { 12, 16 } }));
    }

    if (const auto header = decodeCopyDataHeader(bytes)) {
        check(size >= kCopyDataHeaderSize);
        if (header->length <= kMaxCopyData && size - kCopyDataHeaderSize >= header->length) {
            const auto request = encodeCopyDataRequest(
                header->code, bytes.subspan(kCopyDataHeaderSize, header->length));
            check(sameExceptReserved(bytes.first(request.size()), request, { { 6, 8 } }));
        }
    }

    if (const auto answer = decodeAnswer(bytes)) {
        check(size == kAnswerSize);
        const auto again = encodeAnswer(answer->first, answer->second);
        check(decodeAnswer(again) == answer);
        check(std::memcmp(again.data() + 8, data + 8, 8) == 0);
    }

    if (const auto text = textFromUtf16Buffer(bytes)) {
        // The text fits a buffer of the size it came in and reads back the same (lone
        // surrogates became U+FFFD on the first read and stay that).
        const size_t chars = size / 2;
        const auto buffer = utf16Buffer(*text, chars);
        check(buffer.size() == 2 * chars);
        check(textFromUtf16Buffer(buffer) == text);
    } else {
        // No whole zero unit: every unit holds a non-zero byte.
        for (size_t i = 0; i + 1 < size; i += 2)
            check(data[i] != 0 || data[i + 1] != 0);
    }
    return 0;
}
