// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Startup.h"

#include "app/WebCopy.h"
#include "config/IniValues.h"
#include "platform/CommandLine.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace zel {

namespace {

using platform::Hive;
using platform::toLowerAscii;

// The key shared by HKLM and HKCU for INI_Path here, and for the App_Handle values the
// single-instance code uses.
constexpr std::string_view kStateKey = "Software\\Tarnhelm\\ZEL";

// "INI_Path" from HKLM, then HKCU (the later one wins). Both keys are opened for reading and
// writing, so a hive this process cannot write does not count.
std::string iniPathFromRegistry(const ConfigEnvironment &environment)
{
    // An empty result means neither hive gave a string, and locateAndReadIni falls back to ZEL.ini
    // beside the program.
    std::string path;
    // Without a registry in the environment there is nothing to look up, so the INI comes from
    // -ini= or the program's folder.
    if (!environment.registry)
        return path;
    // HKCU is read last, so when both hives hold a string INI_Path the user's value replaces the
    // machine's.
    for (Hive hive : { Hive::LocalMachine, Hive::CurrentUser }) {
        if (!environment.registry->canWrite(hive))
            continue;
        std::optional<platform::RegValue> v
            = environment.registry->get(hive, kStateKey, "INI_Path");
        // A non-string INI_Path is skipped and leaves any earlier hive's path in place.
        if (v && v->isString())
            path = v->text;
    }
    return path;
}

// Carries what libcurl's write callback needs across calls: the atomic writer, the error of a
// failed write, a byte count, and optionally the bytes themselves for a DocumentCheck.
struct DownloadSink {
    platform::AtomicFileWriter file;
    int error = 0; // errno of a failed write
    // Total bytes accepted; downloadToFile refuses the document when this stays 0.
    size_t bytes = 0;
    std::string *kept = nullptr; // the document's bytes, when a check needs them
};

// libcurl's write callback: each call brings size*count bytes and the pointer set with
// CURLOPT_WRITEDATA.
size_t writeToSink(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<DownloadSink *>(user);
    // errno is read straight after the failed write, before anything else can change it, so the
    // later message names that write's own failure.
    if (!sink->file.write(std::string_view(data, size * count))) {
        sink->error = errno;
        return 0; // makes the transfer fail
    }
    sink->bytes += size * count;
    // Bytes are kept only when downloadToFile was given a check, so a download without one does
    // not hold the whole document in memory.
    if (sink->kept)
        sink->kept->append(data, size * count);
    // Returning the full count tells libcurl the chunk was taken; any other count ends the
    // transfer with a write error.
    return size * count;
}

// libcurl and the libraries it brings (TLS, LDAP, SSH, IDN, ...) would cost every start their
// loading time and a few MiB, while only -urlini= and the web copies of the lists download
// anything: the library is loaded the first time a download needs it, and stays.
struct CurlLibrary {
    // Each pointer has the exact type of the libcurl function it is bound to, so calls through it
    // are type-checked like direct calls.
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    std::string failure; // why it is not there; empty when it is

    // The function-local static is built once, on first use, and C++ runs that initialization only
    // once even with concurrent callers; a failed load is kept too, so later downloads report the
    // same failure without trying again.
    static const CurlLibrary &get()
    {
        static const CurlLibrary library = load();
        return library;
    }

private:
    static CurlLibrary load()
    {
        CurlLibrary c;
        // RTLD_NOW resolves every symbol at load time, so an incomplete library shows up here
        // rather than mid-download; RTLD_LOCAL keeps its symbols out of the global namespace. The
        // handle is never closed.
        void *module = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char *why = ::dlerror();
            c.failure = std::string("cannot load libcurl: ") + (why ? why : "unknown error");
            return c;
        }
        bool complete = true;
        // A generic lambda: the pointer type comes from the field, and complete turns false once
        // any symbol is missing, while all six are still tried.
        auto bind = [&](auto &function, const char *name) {
            using Function = std::remove_reference_t<decltype(function)>;
            function = reinterpret_cast<Function>(::dlsym(module, name));
            complete = complete && function;
        };
        bind(c.globalInit, "curl_global_init");
        bind(c.easyInit, "curl_easy_init");
        bind(c.easySetopt, "curl_easy_setopt");
        bind(c.easyPerform, "curl_easy_perform");
        bind(c.easyCleanup, "curl_easy_cleanup");
        bind(c.easyStrerror, "curl_easy_strerror");
        // A partly bound library is refused whole, since downloadToFile calls all six functions.
        if (!complete) {
            c.failure = "cannot load libcurl: a function is missing";
            return c;
        }
        // libcurl needs its global initialization before the first easy handle; here it happens
        // once, inside the one-time load.
        c.globalInit(CURL_GLOBAL_DEFAULT);
        return c;
    }
};

} // namespace

CommandLine parseCommandLine(const std::vector<std::string> &arguments, std::string_view appFolder,
    const platform::EnvLookup &environment)
{
    CommandLine cl;
    // Arguments are handled left to right, so for repeated options the later one wins: the last
    // plain argument is the address, the last -ini= the INI.
    for (const std::string &raw : arguments) {
        // The program's own options, by whole name, before any prefix rule sees them.
        if (raw == "--help") {
            cl.help = true;
            continue;
        }
        if (raw == "--version") {
            cl.version = true;
            continue;
        }
        if (raw == "--dump-config") {
            cl.dumpConfig = true;
            continue;
        }
        if (raw == "--check-config") {
            cl.checkConfig = true;
            continue;
        }
        if (raw == "--audit") {
            cl.audit = true;
            continue;
        }
        if (raw == "--quit-after-load") {
            cl.quitAfterLoad = true;
            continue;
        }
        // "--quit-after-load=" is 18 characters long, the offset used below.
        if (raw.starts_with("--quit-after-load=")) {
            // A pause after the load lets a tester look at the running session (its windows,
            // its processes) before it ends by itself; at most ten minutes.
            cl.quitAfterLoad = true;
            // Example: "--quit-after-load=900000" gives 900000, clamped to 600000; a negative
            // number becomes 0.
            const int32_t delay = leadingDecimal(std::string_view(raw).substr(18));
            cl.quitAfterLoadDelayMs = std::clamp(delay, int32_t { 0 }, int32_t { 600000 });
            continue;
        }

        // Expansion is capped at 4096 characters; when it returns no value the argument is used as
        // written.
        const std::string arg = platform::expandEnvironment(raw, environment, 4096).value_or(raw);
        // An empty argument also lands here and replaces any earlier address with an empty one.
        if (arg.empty() || arg.front() != '-') {
            cl.commandLineURL = arg;
            continue;
        }
        // "-ini=x" and "--ini=x" both leave the body "ini=x"; a lone "-" or "--" leaves an empty
        // body that matches no switch.
        const std::string body = arg.substr(arg.starts_with("--") ? 2 : 1);
        // Only this lower-case copy is matched; values are cut from body, so paths keep their
        // case.
        const std::string lower = toLowerAscii(body);
        if (lower.starts_with("ini")) {
            // The separator may be any one character. File names keep their case here.
            std::string value = body.size() > 4 ? body.substr(4) : std::string();
            // Two leading backslashes or slashes start a network path, which makeTemporaryIniCopy
            // then copies to a temporary file.
            if (value.starts_with("\\\\") || value.starts_with("//"))
                cl.copyIniToTemp = true;
            cl.iniPath = platform::resolvePath(
                value, appFolder, platform::RelativePathRule::EveryRelativeName);
        } else if (lower.starts_with("urlini")) {
            // The target is the INI path known at this point, so -urlini= must follow -ini=:
            // "-urlini=U -ini=F" downloads nothing.
            if (!cl.iniPath.empty())
                cl.downloads.push_back(
                    { body.size() > 7 ? body.substr(7) : std::string(), cl.iniPath });
        } else if (lower.starts_with("t")) {
            // Any switch beginning with t counts, "-t" and "-temp" alike.
            cl.copyIniToTemp = true;
        } else if (lower.starts_with("secured")) {
            cl.securedInstance = true;
        } else if (lower.starts_with("c")) {
            // Example: "-c=11001" gives 11001; "-c" alone gives 0, which leaves the emulation to
            // the INI.
            cl.emulationOverride
                = body.size() > 2 ? leadingDecimal(std::string_view(body).substr(2)) : 0;
        }
        // Any other switch is ignored.
    }
    return cl;
}

std::string iniNotFoundMessage(const std::string &iniPath, IniFileProblem problem)
{
    // None shares the "not found" text with Missing below; locateAndReadIni calls this only for a
    // real problem.
    switch (problem) {
    case IniFileProblem::Folder:
        return "The INI file " + iniPath
            + " is a folder, not a file.\n\nName the configuration file itself with the "
              "command-line option -ini=FILE.";
    case IniFileProblem::Unreadable:
        return "The INI file " + iniPath
            + " cannot be opened for reading.\n\nCheck that the user ZEL runs as may read it.";
    case IniFileProblem::None:
    case IniFileProblem::Missing:
        break;
    }
    // Reached for Missing, for None, and for any value outside the enumeration.
    return "The INI file " + iniPath + " was not found.\n\nCheck that it exists, or give the "
        + "right file with the command-line option -ini=FILE.";
}

std::string iniVersionNotStatedMessage(const std::string &iniPath)
{
    return "The INI file " + iniPath + " does not state its version ([Browser] IniFileVersion="
        + std::string(kRequiredIniVersion)
        + "): it is empty, no text, or holds no [Browser] section.\n\nZEL does not start "
          "without its configuration. Check your INI file and try again.";
}

std::string wrongIniVersionMessage(const std::string &version)
{
    return "The wrong version of INI file was used.\n\nThe INI is returning " + version
        + " as the version and this version of ZEL requires version "
        + std::string(kRequiredIniVersion)
        + " of the INI file.\n\nCheck your INI file and try again.";
}

bool downloadToFile(const std::string &url, const std::string &target, std::string *error,
    const DocumentCheck &check)
{
    // fail stores the text only when the caller passed an error pointer and always yields false,
    // so each failure is a single return.
    auto fail = [&](std::string text) {
        if (error)
            *error = std::move(text);
        return false;
    };
    const std::string lowerUrl = toLowerAscii(url);
    if (!lowerUrl.starts_with("http://") && !lowerUrl.starts_with("https://")
        && !lowerUrl.starts_with("file://"))
        return fail("only http, https and file addresses can be downloaded");

    // The library is loaded here, on the first download, not at start.
    const CurlLibrary &lib = CurlLibrary::get();
    if (!lib.failure.empty())
        return fail(lib.failure);

    // The old file stays until the new one has arrived completely.
    std::string document;
    // The writer targets a temporary file beside target; nothing replaces target before commit.
    DownloadSink sink { platform::AtomicFileWriter(target), 0, 0, check ? &document : nullptr };
    if (!sink.file.open())
        return fail(std::string("cannot create a temporary file beside ") + target + ": "
            + std::strerror(errno));

    CURL *curl = lib.easyInit();
    if (!curl)
        return fail("cannot start the download");
    // Zeroed, so an empty first byte after the transfer means libcurl wrote no message and
    // curl_easy_strerror is used instead.
    char curlError[CURL_ERROR_SIZE] = {};
    lib.easySetopt(curl, CURLOPT_URL, url.c_str());
    lib.easySetopt(curl, CURLOPT_WRITEFUNCTION, writeToSink);
    lib.easySetopt(curl, CURLOPT_WRITEDATA, &sink);
    lib.easySetopt(curl, CURLOPT_ERRORBUFFER, curlError);
    // FAILONERROR turns HTTP answers of 400 and above into a failed transfer instead of saving the
    // error page as the document.
    lib.easySetopt(curl, CURLOPT_FAILONERROR, 1L);
    lib.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easySetopt(curl, CURLOPT_MAXREDIRS, 5L);
#if LIBCURL_VERSION_NUM >= 0x075500
    lib.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
    lib.easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    lib.easySetopt(
        curl, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS | CURLPROTO_FILE));
    lib.easySetopt(curl, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // Certificates are always checked (libcurl's defaults, stated so that nobody turns them
    // off here). CURL_CA_BUNDLE names another file of trusted authorities, as it does for the
    // curl tool: a fleet's own authority, or a test's.
    lib.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char *bundle = std::getenv("CURL_CA_BUNDLE"); bundle && *bundle)
        lib.easySetopt(curl, CURLOPT_CAINFO, bundle);
    lib.easySetopt(curl, CURLOPT_CONNECTTIMEOUT, kDownloadConnectTimeoutSeconds);
    lib.easySetopt(curl, CURLOPT_TIMEOUT, kDownloadTimeoutSeconds);
    // NOSIGNAL keeps libcurl from using signals for its timeouts, which a multi-threaded process
    // needs.
    lib.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode code = lib.easyPerform(curl);
    // The handle is cleaned up before the results are judged; curlError is this function's own
    // buffer and stays readable.
    lib.easyCleanup(curl);

    // The write error is checked before the curl code, because a refused chunk also makes libcurl
    // report a write error; the saved errno names the real cause.
    if (sink.error)
        return fail(std::string("cannot write ") + sink.file.temporaryPath() + ": "
            + std::strerror(sink.error));
    if (code != CURLE_OK)
        return fail(std::string(curlError[0] ? curlError : lib.easyStrerror(code)));
    // An empty INI is the defaults, an unlocked browser; an empty list is as unlikely to be
    // meant. A server that answers nothing is taken as a failed download.
    if (sink.bytes == 0)
        return fail("the server sent an empty document");
    // The check sees the whole document, as kept by writeToSink, before the target is touched.
    if (check) {
        if (std::string problem = check(document); !problem.empty())
            return fail("the document is not usable: " + problem);
    }
    // commit is the only step that replaces target; every earlier return leaves the old file as it
    // was.
    if (!sink.file.commit())
        return fail(std::string("cannot replace ") + target + ": " + std::strerror(errno));
    return true;
}

IniFileProblem iniFileProblem(const std::string &path)
{
    // An empty path is Missing without touching the file system.
    if (path.empty())
        return IniFileProblem::Missing;
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? IniFileProblem::Missing
                                                   : IniFileProblem::Unreadable;
    if (S_ISDIR(st.st_mode))
        return IniFileProblem::Folder;
    // Without O_NONBLOCK a named pipe would hold the start until a writer came.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return IniFileProblem::Unreadable;
    // The opened object is checked again with fstat, so a path swapped for a folder between stat
    // and open is still reported as a folder.
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    return folder ? IniFileProblem::Folder : IniFileProblem::None;
}

bool isUsableIniFile(const std::string &path)
{
    return iniFileProblem(path) == IniFileProblem::None;
}

bool locateAndReadIni(CZELConfiguration &config, StartupState &state, const std::string &appPath,
    const std::vector<std::string> &arguments)
{
    const ConfigEnvironment &environment = config.environment();

    config.AppPath = appPath;
    config.AppFolder = platform::folderOf(appPath);
    config.RawCommandLine = platform::joinCommandLine(arguments);

    // An environment lookup given through config.environment() takes precedence over the process's
    // own.
    const platform::EnvLookup env
        = environment.environment ? environment.environment : platform::processEnvironment();
    state.commandLine = parseCommandLine(arguments, config.AppFolder, env);
    const CommandLine &cl = state.commandLine;
    state.CopyIniToTemp = cl.copyIniToTemp;
    state.IsSecuredInstance = cl.securedInstance;
    state.EmulationOverride = cl.emulationOverride;
    config.CommandLineURL = cl.commandLineURL;

    // Downloads run before the INI is chosen and their results are not checked: a failed -urlini=
    // leaves the old file, which is then read as usual.
    for (const IniDownload &download : cl.downloads)
        refreshFromWeb(download.url, download.target, iniDocumentProblem);

    config.IniPath = cl.iniPath;
    if (config.IniPath.empty())
        config.IniPath = iniPathFromRegistry(environment);
    // Last resort: ZEL.ini in the program's folder.
    if (config.IniPath.empty())
        config.IniPath = config.AppFolder + "ZEL.ini";

    // The file-exists test comes first, so an injected test can report a file missing without any
    // stat; only an existing path goes on to iniFileProblem.
    const bool exists = environment.fileExists ? environment.fileExists(config.IniPath)
                                               : platform::fileExists(config.IniPath);
    const IniFileProblem problem
        = exists ? iniFileProblem(config.IniPath) : IniFileProblem::Missing;
    if (problem != IniFileProblem::None) {
        platform::reportToAdministrator(iniNotFoundMessage(config.IniPath, problem));
        return false;
    }
    // Read only once the file is known usable; an unusable one would give the defaults.
    config.ReadINI();
    return true;
}

bool finishConfiguration(CZELConfiguration &config)
{
    // An AppCommandLine from the INI replaces the program path for the rest of the session;
    // separators are made native before the folder is taken.
    if (!config.Browser.AppCommandLine.empty()) {
        config.AppPath = config.Browser.AppCommandLine;
        config.AppFolder
            = platform::folderOf(platform::toNativeSeparators(config.Browser.AppCommandLine));
    }
    // Example: with no CacheFolder the cache is tempFolder() followed by "zel_cache".
    config.CachePath = !config.Files.CacheFolder.empty() ? config.Files.CacheFolder
                                                         : platform::tempFolder() + "zel_cache";
    switch (checkIniVersion(config)) {
    case IniVersionCheck::Passes:
        return true;
    case IniVersionCheck::NotStated:
        platform::reportToAdministrator(iniVersionNotStatedMessage(config.IniPath));
        return false;
    case IniVersionCheck::Wrong:
        platform::reportToAdministrator(wrongIniVersionMessage(config.Browser.IniFileVersion));
        return false;
    }
    // A value outside the three cases refuses the configuration rather than starting.
    return false;
}

bool prepareConfiguration(CZELConfiguration &config, StartupState &state,
    const std::string &appPath, const std::vector<std::string> &arguments)
{
    // && stops after a failed locateAndReadIni, so finishConfiguration never runs on an unread
    // INI.
    return locateAndReadIni(config, state, appPath, arguments) && finishConfiguration(config);
}

void applyCommandLineHomePage(CZELConfiguration &config)
{
    // Both must hold: the option set in the INI and an address given on the command line.
    if (config.Browser.CommandLineHomePage && !config.CommandLineURL.empty())
        config.Browser.HomePage = config.CommandLineURL;
}

void makeTemporaryIniCopy(CZELConfiguration &config, StartupState &state)
{
    if (!state.CopyIniToTemp)
        return;
    // mkstemp replaces the six X characters in place, so temp names the created file afterwards.
    std::string temp = platform::tempFolder() + "ZELXXXXXX";
    const int out = ::mkstemp(temp.data());
    if (out < 0) {
        // Without a copy the session keeps using the original INI path.
        state.CopyIniToTemp = false;
        return;
    }
    // The INI is small: the platform's one file reader takes it whole.
    const std::optional<std::string> contents = platform::readWholeFile(config.IniPath);
    bool ok = contents && platform::writeAll(out, *contents);
    // A failed close counts as a failed copy, since close can report a write that did not reach
    // the file.
    if (::close(out) != 0)
        ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        state.CopyIniToTemp = false;
        return;
    }
    state.TempIniPath = temp;
    // From here on IniPath names the copy; later reads see the contents as they were at start-up.
    config.IniPath = temp;
}

void removeTemporaryIniCopy(StartupState &state)
{
    // Clearing the path makes a second call do nothing.
    if (!state.TempIniPath.empty())
        ::unlink(state.TempIniPath.c_str());
    state.TempIniPath.clear();
}

bool prepareSession(CZELConfiguration &config, StartupState &state, const std::string &appPath,
    const std::vector<std::string> &arguments)
{
    if (!prepareConfiguration(config, state, appPath, arguments))
        return false;
    applyCommandLineHomePage(config);
    // The copy is made only after the INI was read and its version accepted, so a refused
    // configuration never leaves a temporary file.
    makeTemporaryIniCopy(config, state);
    return true;
}

} // namespace zel
