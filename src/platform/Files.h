// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace zel::platform {

// The whole content of a file, as bytes (no decoding: the callers that read text decode it
// themselves). std::nullopt with errno set when it cannot be opened or read; a folder is
// refused with EISDIR.
std::optional<std::string> readWholeFile(const std::string &path);

// Writes all of data to fd, going on after short writes and EINTR. false with errno set.
bool writeAll(int fd, std::string_view data);

// Replaces one file as a whole. The new content goes to a temporary file in the target's own
// folder (so that the rename stays on one file system), is flushed to disk and renamed over the
// target by commit(): a reader sees the old file or the new one, never a part of either, and a
// failure at any step leaves the old file as it was. The replaced file keeps its permission
// bits; a file that did not exist gets newFileMode (the umask does not apply). A writer that is
// destroyed without a successful commit() removes its temporary file.
//
// Not thread-safe; two writers replacing the same target at once both succeed and the later
// rename wins (callers that must not lose an update lock around the read-modify-replace).
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string target, mode_t newFileMode = 0644);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Creates the temporary file. false with errno set (the folder is missing or not writable).
    bool open();
    // Appends to the temporary file. false with errno set; commit() then fails too.
    bool write(std::string_view data);
    // Sets the mode, flushes and closes the temporary file, renames it over the target and
    // flushes the folder. false with errno set when any step fails; the temporary file is then
    // gone and the target untouched.
    bool commit();

    const std::string &target() const { return m_target; }
    const std::string &temporaryPath() const { return m_temp; }

private:
    void discard();

    std::string m_target;
    std::string m_temp;
    mode_t m_newFileMode;
    int m_fd = -1;
    int m_error = 0; // the first failed write's errno
};

// One AtomicFileWriter from open() to commit(). false with errno set.
bool writeFileAtomically(
    const std::string &path, std::string_view content, mode_t newFileMode = 0644);

} // namespace zel::platform
