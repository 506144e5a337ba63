// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SystemSettings.h"

#include "config/IniValues.h"
#include "platform/ProcessIdentity.h"
#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <set>
#include <utility>

namespace zel {

using platform::HiveData;
using platform::RegValue;

namespace {

// The saved copy lives in HKCU below kSavedSettingsKey: Owners holds one value per process that
// registered itself, Values one sub-key per saved record.
const std::string kOwnersKey = std::string(kSavedSettingsKey) + "\\Owners";
const std::string kValuesKey = std::string(kSavedSettingsKey) + "\\Values";

// Builds a sub-key path: join("A", "B") gives "A\B".
std::string join(std::string_view key, std::string_view sub)
{
    return std::string(key) + "\\" + std::string(sub);
}

// One record of the saved copy: a value as it was before the first session change.
struct SavedValue {
    std::string recordKey; // its key in the saved copy
    std::string key;
    std::string name;
    // Whether the key existed before the first change; putBack drops keys the session created once
    // they are empty again.
    bool keyExisted = false;
    // Empty when the value did not exist; putting back then deletes it.
    std::optional<RegValue> value;
};

// The saved copy inside one hive change. Records are numbered in the order they were made.
class SavedCopy {
public:
    // Loads the records already in the hive, so a later SavedCopy continues their numbering and
    // does not record the same value twice.
    explicit SavedCopy(HiveData &hive)
        : m_hive(hive)
    {
        // keys() is keyed by lower-case paths, so the prefix is lowered too.
        const std::string prefix = platform::toLowerAscii(kValuesKey) + "\\";
        for (const auto &[lower, key] : hive.keys()) {
            // Only direct children of the Values key are records; deeper sub-keys are skipped.
            if (lower.compare(0, prefix.size(), prefix) != 0
                || lower.find('\\', prefix.size()) != std::string::npos)
                continue;
            SavedValue saved;
            saved.recordKey = key.path;
            const std::string &record = key.path;
            const auto text = [&](const char *name) {
                const std::optional<RegValue> v = hive.get(record, name);
                return v && v->isString() ? v->text : std::string();
            };
            saved.key = text("Key");
            saved.name = text("Name");
            const std::optional<RegValue> existed = hive.get(key.path, "KeyExisted");
            saved.keyExisted = existed && existed->number != 0;
            saved.value = hive.get(key.path, "Value");
            // A record without a Key string is not loaded, so putBack never touches it.
            if (saved.key.empty())
                continue; // not one of ours
            m_recorded.insert(identity(saved.key, saved.name));
            m_saved.push_back(std::move(saved));
        }
    }

    bool empty() const { return m_saved.empty(); }

    // Records the value's present state unless an earlier change already did.
    void record(std::string_view key, std::string_view name)
    {
        // The identity lowers both key and name, so "Key\Sub"/"Name" and "key\sub"/"NAME" count as
        // one value.
        const std::string id = identity(key, name);
        if (m_recorded.count(id))
            return;
        // Example: the seventh record is named "000007"; the zero padding keeps text order equal
        // to number order, where "10" would otherwise sort before "9".
        char number[16];
        std::snprintf(number, sizeof number, "%06zu", m_saved.size() + 1);
        SavedValue saved;
        saved.recordKey = join(kValuesKey, number);
        saved.key = platform::normalizeKeyPath(key);
        saved.name = std::string(name);
        // Tested before the change below can create the key.
        saved.keyExisted = m_hive.keys().count(lowerPath(key)) > 0;
        saved.value = m_hive.get(key, name);
        m_hive.set(saved.recordKey, "Key", RegValue::string(saved.key));
        m_hive.set(saved.recordKey, "Name", RegValue::string(saved.name));
        m_hive.set(saved.recordKey, "KeyExisted", RegValue::dword(saved.keyExisted ? 1 : 0));
        // A value that did not exist is saved without a Value field, which the constructor reads
        // back as empty.
        if (saved.value)
            m_hive.set(saved.recordKey, "Value", *saved.value);
        m_recorded.insert(id);
        m_saved.push_back(std::move(saved));
    }

    void set(std::string_view key, std::string_view name, RegValue value)
    {
        record(key, name);
        // Recording comes first, so the saved state is the one before this change.
        m_hive.set(key, name, std::move(value));
    }

    void remove(std::string_view key, std::string_view name)
    {
        if (!m_hive.get(key, name))
            return; // nothing to delete, nothing to put back
        record(key, name);
        m_hive.deleteValue(key, name);
    }

    // Puts every recorded value back, the latest record first, removes the keys the session
    // created that are empty again, and drops the saved copy.
    void putBack()
    {
        // Walks the records newest to oldest, writing each saved value back or deleting the value
        // when it did not exist before.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->value)
                m_hive.set(it->key, it->name, *it->value);
            else
                m_hive.deleteValue(it->key, it->name);
        }
        // Deeper keys first, so that a created parent is empty once its created child is gone.
        std::vector<std::string> created;
        for (const SavedValue &saved : m_saved)
            if (!saved.keyExisted)
                created.push_back(saved.key);
        // Sorting by path length puts a child before its parent: "A\B\C" is longer than "A\B".
        std::sort(created.begin(), created.end(),
            [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
        for (const std::string &key : created)
            dropIfEmpty(key);
        // Deleting the saved-settings key takes Owners and Values with it, so the next session
        // finds no saved copy.
        m_hive.deleteKey(kSavedSettingsKey);
        m_saved.clear();
        m_recorded.clear();
    }

private:
    static std::string identity(std::string_view key, std::string_view name)
    {
        return lowerPath(key) + '\n' + platform::toLowerAscii(name);
    }

    static std::string lowerPath(std::string_view key)
    {
        return platform::toLowerAscii(platform::normalizeKeyPath(key));
    }

    // A key the session made that holds no value again goes; when it only stood for the
    // parent of sub-keys before, it goes back to that (the sub-keys stay as they are).
    void dropIfEmpty(const std::string &key)
    {
        const std::string lower = lowerPath(key);
        const auto &keys = m_hive.keys();
        const auto it = keys.find(lower);
        // A key that no longer exists, or still holds values, stays as it is.
        if (it == keys.end() || !it->second.values.empty())
            return;
        const std::string prefix = lower + "\\";
        std::vector<HiveData::Key> below;
        // The map is sorted, so the sub-keys follow lower_bound(prefix) contiguously; the trailing
        // backslash keeps a sibling such as "a\bc" out of "a\b".
        for (auto k = keys.lower_bound(prefix);
             k != keys.end() && k->first.compare(0, prefix.size(), prefix) == 0; ++k)
            below.push_back(k->second);
        // deleteKey takes the sub-keys with it, which is why they were copied above and are
        // recreated with their values below.
        m_hive.deleteKey(key);
        for (const HiveData::Key &sub : below) {
            m_hive.createKey(sub.path);
            for (const auto &[lowerName, entry] : sub.values)
                m_hive.set(sub.path, entry.first, entry.second);
        }
    }

    HiveData &m_hive;
    std::vector<SavedValue> m_saved;
    std::set<std::string> m_recorded;
};

// Returns the names in their stored case, in a vector of its own, so callers can delete values
// while walking it.
std::vector<std::string> ownersOf(const HiveData &hive)
{
    std::vector<std::string> owners;
    const auto &keys = hive.keys();
    const auto it = keys.find(platform::toLowerAscii(kOwnersKey));
    if (it == keys.end())
        return owners;
    for (const auto &[lower, entry] : it->second.values)
        owners.push_back(entry.first);
    return owners;
}

// Drops the owners that no longer run (and `leaving`); returns how many remain.
size_t pruneOwners(HiveData &hive, const SettingsOwner &owner, const std::string &leaving)
{
    size_t remaining = 0;
    for (const std::string &name : ownersOf(hive)) {
        // Without a running test every owner is dropped, so the caller treats the saved copy as
        // left behind.
        if (name == leaving || !owner.running || !owner.running(name))
            hive.deleteValue(kOwnersKey, name);
        else
            ++remaining;
    }
    return remaining;
}

void applyFeatureControls(const CZELConfiguration &config, const SystemSettingsInput &input,
    const HiveData &machine, SavedCopy &saved)
{
    // The program file name is the value name under every feature key, so a missing or invalid one
    // skips all feature controls.
    if (input.programFileName.empty() || !HiveData::isValidValueName(input.programFileName))
        return;
    const std::string &program = input.programFileName;
    const auto set = [&](std::string_view feature, uint32_t value) {
        saved.set(join(kFeatureControlKey, feature), program, RegValue::dword(value));
    };
    const auto remove = [&](std::string_view feature) {
        saved.remove(join(kFeatureControlKey, feature), program);
    };
    set("FEATURE_BLOCK_LMZ_SCRIPT", 0);
    set("FEATURE_BLOCK_LMZ_OBJECT", 0);
    set("FEATURE_BLOCK_LMZ_IMG", 0);
    set("FEATURE_SCRIPTURL_MITIGATION", 1);
    set("FEATURE_ACTIVEX_REPURPOSEDETECTION", 1);
    if (!config.Browser.DisableGPURendering)
        set("FEATURE_GPU_RENDERING", 1);

    // Example: "-c=11001" wins over the INI; an override of 0 falls back to IEBrowserEmulation.
    int32_t emulation = input.emulationOverride >= 1 ? input.emulationOverride
                                                     : config.Browser.IEBrowserEmulation;
    // A negative setting leaves both emulation values as they are.
    if (emulation < 0)
        return;
    // 1 to 5999 removes both values through saved, so the old ones come back at the end.
    if (emulation >= 1 && emulation <= 5999) {
        remove("FEATURE_BROWSER_EMULATION");
        remove("FEATURE_DOCUMENT_COMPATIBLE_MODE");
        return;
    }
    // 0 takes the installed version: a leadingDecimal of 11 from svcVersion gives 11000; with
    // neither value a string it stays 0 and is written as 0.
    if (emulation == 0)
        emulation = installedIeEmulation(machine);
    set("FEATURE_BROWSER_EMULATION", static_cast<uint32_t>(emulation));
    set("FEATURE_DOCUMENT_COMPATIBLE_MODE", static_cast<uint32_t>(emulation));
}

void applyWindowsPolicies(const CZELConfiguration &config, HiveData &hive, SavedCopy &saved)
{
    const auto &ws = config.WindowsSecurity;
    if (!ws.EnableWindowsSecurity)
        return;
    const std::pair<bool, const char *> system[] = {
        { ws.DisableLockWorkstation, "DisableLockWorkstation" },
        { ws.DisableChangePassword, "DisableChangePassword" },
        { ws.DisableTaskManager, "DisableTaskMgr" },
    };
    // The system policies are written whether or not their key exists yet; the explorer ones below
    // are not.
    for (const auto &[on, name] : system)
        if (on)
            saved.set(kSystemPoliciesKey, name, RegValue::dword(1));
    if (!hive.keyExists(kExplorerPoliciesKey))
        return; // opened, never created
    const std::pair<bool, const char *> explorer[] = {
        { ws.DisableLogoff, "NoLogoff" },
        { ws.DisableShutdown, "NoClose" },
    };
    for (const auto &[on, name] : explorer)
        if (on)
            saved.set(kExplorerPoliciesKey, name, RegValue::dword(1));
}

// Both folders are written directly, not through SavedCopy, so they are not put back at the end of
// the session.
void applyIeFolders(const CZELConfiguration &config, HiveData &hive)
{
    if (!config.Directories.SaveAsDirectory.empty())
        hive.set(kInternetExplorerMainKey, "Save Directory",
            RegValue::string(config.Directories.SaveAsDirectory));
    if (!config.Directories.DownloadDirectory.empty())
        hive.set(kInternetExplorerKey, "Download Directory",
            RegValue::string(config.Directories.DownloadDirectory));
}

void applyProxy(const CZELConfiguration &config, HiveData &hive, SavedCopy &saved)
{
    const auto &proxy = config.Proxy;
    // Without an existing Internet Settings key nothing is written; otherwise all four values are
    // saved and set together, so they also come back together.
    if (!proxy.UseCustom || !hive.keyExists(kInternetSettingsKey))
        return;
    saved.set(kInternetSettingsKey, "ProxyServer", RegValue::string(proxy.ProxyServer));
    saved.set(kInternetSettingsKey, "ProxyOverride", RegValue::string(proxy.ProxyOverride));
    saved.set(kInternetSettingsKey, "AutoConfigURL", RegValue::string(proxy.AutoConfigURL));
    saved.set(kInternetSettingsKey, "ProxyEnable", RegValue::dword(proxy.ProxyEnable ? 1 : 0));
}

void applyPageSetup(const CZELConfiguration &config, HiveData &hive, SavedCopy &saved)
{
    const auto &page = config.PageSetup;
    const bool printId = config.Printer.ShowPrintIDDialog;
    // Nothing happens unless one of the two options is on and the page-setup key already exists.
    if ((!page.UseCustom && !printId) || !hive.keyExists(kPageSetupKey))
        return;
    if (printId) {
        // Printing puts the print identification into the header and footer during the
        // session: they come back at its end even when nothing here changes them.
        saved.record(kPageSetupKey, "header");
        saved.record(kPageSetupKey, "footer");
        const auto textOf = [&](const char *name) {
            const std::optional<RegValue> v = hive.get(kPageSetupKey, name);
            return v && v->isString() ? v->text : std::string();
        };
        // The present header and footer are copied to headerold and footerold, which are saved too
        // and so come back, or go, at the end.
        saved.set(kPageSetupKey, "headerold", RegValue::string(textOf("header")));
        saved.set(kPageSetupKey, "footerold", RegValue::string(textOf("footer")));
    }
    if (!page.UseCustom)
        return;
    const std::pair<const char *, const std::string &> values[] = {
        { "header", page.Header },
        { "footer", page.Footer },
        { "margin_bottom", page.MarginBottom },
        { "margin_top", page.MarginTop },
        { "margin_left", page.MarginLeft },
        { "margin_right", page.MarginRight },
        { "duplex", page.Duplex },
        { "orientation", page.Orientation },
    };
    for (const auto &[name, text] : values)
        saved.set(kPageSetupKey, name, RegValue::string(text));
}

void applyZoneDownload(const CZELConfiguration &config, HiveData &hive, SavedCopy &saved)
{
    const auto &security = config.Security;
    if (!security.DisableFileDownload && !security.EnableFileDownload)
        return;
    if (!hive.keyExists(kInternetZone3Key))
        return; // neither zone then
    // EnableFileDownload wins when both are set, giving 0; DisableFileDownload alone gives 3.
    const uint32_t value = security.EnableFileDownload ? 0 : 3;
    saved.set(kInternetZone3Key, "1803", RegValue::dword(value));
    // Zone 1 changes only when zone 3 did, and only when its own key exists.
    if (hive.keyExists(kInternetZone1Key))
        saved.set(kInternetZone1Key, "1803", RegValue::dword(value));
}

void applyScriptDebugger(const CZELConfiguration &config, HiveData &hive)
{
    if (!config.Browser.DisableScriptDebugging)
        return;
    // Written directly, not saved, so these values remain after the session ends.
    hive.set(kInternetExplorerMainKey, "DisableScriptDebuggerIE", RegValue::string("yes"));
    hive.set(kInternetExplorerMainKey, "Disable Script Debugger", RegValue::string("yes"));
    hive.set(
        kInternetExplorerMainKey, "Error Dlg Displayed On Every Error", RegValue::string("no"));
}

std::string withoutWhiteSpace(std::string_view text)
{
    std::string out;
    // The cast to unsigned char keeps isspace defined for bytes above 127.
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += c;
    return out;
}

} // namespace

SettingsOwner SettingsOwner::thisProcess()
{
    SettingsOwner owner;
    owner.self = platform::currentProcessIdentity();
    // An owner name whose process is no longer running fails this test, and pruneOwners then drops
    // it.
    owner.running
        = [](const std::string &name) { return platform::isProcessIdentityRunning(name); };
    return owner;
}

int32_t installedIeEmulation(const HiveData &machine)
{
    // svcVersion is tried first; the first string found decides, and 0 is returned when neither is
    // a string.
    for (const char *name : { "svcVersion", "Version" }) {
        const std::optional<RegValue> v = machine.get(kInternetExplorerKey, name);
        if (v && v->isString())
            return leadingDecimal(v->text) * 1000;
    }
    return 0;
}

std::string SystemStartPage(const platform::Registry &registry)
{
    std::string page;
    const std::pair<platform::Hive, std::string_view> places[] = {
        { platform::Hive::LocalMachine, kInternetExplorerMainKey },
        { platform::Hive::CurrentUser, kInternetExplorerMainKey },
        { platform::Hive::CurrentUser, kStartPagePolicyKey },
    };
    // Later places win: the HKCU policy key overrides both Main keys.
    for (const auto &[hive, key] : places) {
        const std::optional<RegValue> value = registry.get(hive, key, "Start Page");
        if (value && value->isString())
            page = value->text;
    }
    return page;
}

SystemSettingsOutcome ApplySystemSettings(const CZELConfiguration &config,
    const SystemSettingsInput &input, platform::Registry &registry, const SettingsOwner &owner)
{
    SystemSettingsOutcome outcome;
    // The machine hive is only read, for installedIeEmulation.
    const HiveData machine = registry.load(platform::Hive::LocalMachine);
    outcome.written = registry.update(platform::Hive::CurrentUser, [&](HiveData &hive) {
        // Reset inside the callback, so the value comes from the same run that produced the hive.
        outcome.recovered = false;
        {
            // Scoped, so this copy is gone before the new one below reads the hive again.
            SavedCopy earlier(hive);
            // No running owner but saved records means an earlier session ended without putting
            // its values back; they are restored before new changes are recorded. With owners
            // still running, their records stay and are reloaded below, so their values keep the
            // first saved state.
            if (pruneOwners(hive, owner, std::string()) == 0 && !earlier.empty()) {
                earlier.putBack();
                outcome.recovered = true;
            }
        }
        // This process joins the owners, so another instance leaving while it runs does not put
        // the values back.
        if (!owner.self.empty())
            hive.set(kOwnersKey, owner.self, RegValue::dword(1));
        SavedCopy saved(hive);
        if (config.Browser.EnableIEFeatures)
            applyFeatureControls(config, input, machine, saved);
        applyWindowsPolicies(config, hive, saved);
        applyIeFolders(config, hive);
        applyProxy(config, hive, saved);
        applyPageSetup(config, hive, saved);
        applyZoneDownload(config, hive, saved);
        applyScriptDebugger(config, hive);
        return true;
    });
    if (!outcome.written)
        outcome.recovered = false;
    return outcome;
}

bool RestoreSystemSettings(platform::Registry &registry, const SettingsOwner &owner)
{
    bool restored = false;
    registry.update(platform::Hive::CurrentUser, [&](HiveData &hive) {
        restored = false;
        // Without a saved copy there is nothing to restore and nothing to write, which the false
        // return reports to update.
        if (!hive.keyExists(kSavedSettingsKey)) {
            errno = 0;
            return false; // nothing to write
        }
        // Only the last owner to leave puts the values back; the others only remove their own
        // entry.
        if (pruneOwners(hive, owner, owner.self) == 0) {
            SavedCopy(hive).putBack();
            restored = true;
        }
        return true;
    });
    return restored;
}

bool SetSessionValue(platform::Registry &registry, std::string_view key, std::string_view name,
    const std::optional<RegValue> &value)
{
    if (!HiveData::isValidKeyPath(key) || !HiveData::isValidValueName(name))
        return false;
    return registry.update(platform::Hive::CurrentUser, [&](HiveData &hive) {
        // Through SavedCopy, so the value's earlier state comes back at the end of the session.
        SavedCopy saved(hive);
        if (value)
            saved.set(key, name, *value);
        else
            saved.remove(key, name);
        return true;
    });
}

std::optional<std::string> ieUserAgentWithStation(
    std::string_view currentAgent, std::string_view station)
{
    // An agent that already carries the tag returns nullopt, so repeated calls do not add it
    // twice.
    if (currentAgent.find("ZEL:") != std::string_view::npos)
        return std::nullopt;
    // Example: "Mozilla/5.0" with station "PC7" becomes "Mozilla/5.0 ZEL:PC7;".
    std::string agent(currentAgent);
    agent += " ZEL:";
    agent += station;
    agent += ';';
    return agent;
}

std::vector<std::string> proxyEngineFlags(const CZELConfiguration &config)
{
    const auto &proxy = config.Proxy;
    if (!proxy.UseCustom)
        return {};
    const std::string script = withoutWhiteSpace(proxy.AutoConfigURL);
    if (!script.empty())
        return { "--proxy-pac-url=" + script };
    const std::string server = withoutWhiteSpace(proxy.ProxyServer);
    // Proxy disabled, or enabled without a server, gives a direct connection.
    if (!proxy.ProxyEnable || server.empty())
        return { "--no-proxy-server" };
    std::vector<std::string> flags { "--proxy-server=" + server };
    const std::string bypass = withoutWhiteSpace(proxy.ProxyOverride);
    // The bypass list is added only beside a server.
    if (!bypass.empty())
        flags.push_back("--proxy-bypass-list=" + bypass);
    return flags;
}

} // namespace zel
