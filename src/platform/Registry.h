// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/RegCodec.h"

namespace zel::platform {

// Where the two hive files live: /etc/zel/machine.reg and $XDG_CONFIG_HOME/zel/user.reg
// (~/.config when unset), or both in $ZEL_REGISTRY_DIR when that variable is set (a relative
// value is taken from the working folder at that moment).
struct RegistryPaths {
    std::string machine;
    std::string user;
    static RegistryPaths fromEnvironment();
    const std::string &of(Hive h) const { return h == Hive::LocalMachine ? machine : user; }
};

// The registry store: two hive files (UTF-8 .reg text). Reads take a snapshot of a hive file;
// writes lock the file (advisory lock on "<file>.lock"), re-read it, apply the change and replace
// the file atomically (temporary file, fsync, rename), so concurrent writers never lose each
// other's values. A damaged hive file is reported once (one line on stderr) and reads as empty; it
// is not overwritten until a write is asked for, and then it is kept beside the new one as
// "<file>.damaged-<timestamp>".
class Registry {
public:
    explicit Registry(RegistryPaths paths);
    static Registry fromEnvironment();

    const RegistryPaths &paths() const { return m_paths; }

    // Snapshot of a hive as it is on disk now (empty when the file is missing or damaged).
    HiveData load(Hive hive) const;

    std::optional<RegValue> get(Hive hive, std::string_view key, std::string_view name) const;
    bool keyExists(Hive hive, std::string_view key) const;

    // "Open with write access": false when the hive file (or its folder, when the file does
    // not exist yet) is not writable by this process.
    bool canWrite(Hive hive) const;

    // Each write is one locked read-modify-replace of the hive file. false (with errno set)
    // when the file cannot be written.
    bool set(Hive hive, std::string_view key, std::string_view name, const RegValue &value);
    bool deleteValue(Hive hive, std::string_view key, std::string_view name);
    bool deleteKey(Hive hive, std::string_view key);
    bool createKey(Hive hive, std::string_view key);
    // Applies .reg text to both hives, by key prefix; each hive named in the text is one locked
    // read-modify-replace. false with *error set when the text is no .reg file or a hive cannot
    // be written.
    bool importText(std::string_view bytes, std::string *error);
    // Any number of changes to one hive as one locked read-modify-replace: `change` gets the
    // hive as it is on disk now and returns false (errno set) to write nothing. Whoever needs
    // several values to change together (or not at all) uses this.
    bool update(Hive hive, const std::function<bool(HiveData &)> &change);

private:
    RegistryPaths m_paths;
};

} // namespace zel::platform
