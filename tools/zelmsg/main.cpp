// SPDX-License-Identifier: GPL-3.0-or-later
// zelmsg: the administrator's tool for window messages between processes: finds a window by
// class, posts a message, sends a copydata record, and listens as a window of its own.
#include "platform/MessageBus.h"
#include "platform/MessageWire.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

using namespace zel::platform;

namespace {

// Printed whole by --help. The argument counts that run checks, and the exit statuses 0, 1 and 2
// returned through fail and main, have to agree with what this text promises.
constexpr const char *kUsage
    = "usage: zelmsg find CLASS\n"
      "       zelmsg post HANDLE|--class CLASS MSG [WPARAM [LPARAM]]\n"
      "       zelmsg copydata HANDLE|--class CLASS CODE [TEXT]\n"
      "       zelmsg listen CLASS\n"
      "\n"
      "find prints the handle of the window registered last under CLASS.\n"
      "post queues a message (WPARAM and LPARAM 0 when left out) without waiting for it.\n"
      "copydata sends CODE with TEXT as a zero-terminated UTF-16 text in a 520-byte buffer\n"
      "(cut after 259 characters), or with no data when TEXT is left out, and prints the\n"
      "window's result in decimal; when no handler took the record it prints 0 and says\n"
      "\"not handled\" on stderr.\n"
      "listen registers a window of CLASS, prints its handle, then one line per message:\n"
      "  post MSG WPARAM LPARAM\n"
      "  copydata CODE [TEXT]    (hex:BYTES when the data is no terminated UTF-16 text)\n"
      "answering every copydata record with 1, until SIGTERM or SIGINT.\n"
      "\n"
      "Numbers are decimal or 0x hex; LPARAM may be negative. CLASS is 1 to 64 of A-Z, a-z,\n"
      "0-9, _ and -. Windows live in $XDG_RUNTIME_DIR/zel, or /tmp/zel-UID without it.\n"
      "Exit status: 0 done, 1 no such window (or no answer), 2 usage error.\n";

// Thrown from any argument check below run; main turns it into status 2, while failures found at
// run time return 1 through fail.
struct UsageError {
    std::string message;
};

// Returns 1 so that callers can write "return fail(...)" and end with the run-time failure status.
int fail(const std::string &message)
{
    std::fprintf(stderr, "zelmsg: %s\n", message.c_str());
    return 1;
}

// Decimal or 0x hex, no sign, within max.
uint64_t numberArgument(const std::string &text, uint64_t max)
{
    // The prefix counts only when digits follow it, so "0x" alone is read as decimal and rejected
    // at the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const uint64_t base = hex ? 16 : 10;
    uint64_t value = 0;
    // An empty argument, or a lone "0x" prefix with nothing after it taken as decimal, fails here
    // rather than yielding 0.
    bool ok = !digits.empty();
    for (char c : digits) {
        uint64_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint64_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            d = static_cast<uint64_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            d = static_cast<uint64_t>(c - 'A' + 10);
        else {
            ok = false;
            break;
        }
        // This checks before multiplying, because value * base + d <= max exactly when value <=
        // (max - d) / base. With max 4294967295 and value 429496729, the digit 5 passes since
        // (4294967295 - 5) / 10 = 429496729, but 6 fails since the bound drops to 429496728.
        if (value > (max - d) / base) {
            ok = false;
            break;
        }
        value = value * base + d;
    }
    if (!ok)
        throw UsageError { "\"" + text + "\" is no number up to " + std::to_string(max) };
    return value;
}

// A signed parameter: "-N" down to the smallest int64, or an unsigned number whose 64 bits are
// taken as they are (0xFFFFFFFFFFFFFFFF is -1).
int64_t signedArgument(const std::string &text)
{
    // The magnitude may reach 2^63, so "-9223372036854775808" gives the smallest int64. Negation
    // is done as ~m + 1 on the unsigned value: "-1" gives all 64 bits set, which is -1.
    if (!text.empty() && text[0] == '-') {
        const uint64_t magnitude = numberArgument(text.substr(1), uint64_t(1) << 63);
        return static_cast<int64_t>(~magnitude + 1);
    }
    // Any 64-bit pattern is accepted and kept bit for bit, so 0x8000000000000000 becomes the
    // smallest int64.
    return static_cast<int64_t>(numberArgument(text, ~uint64_t(0)));
}

// A bad class name is a usage error (status 2), not a missing window.
std::string classArgument(const std::string &text)
{
    if (!isValidClassName(text))
        throw UsageError { "invalid class name \"" + text
            + "\" (1 to 64 of A-Z, a-z, 0-9, _ and -)" };
    return text;
}

// Empty when messageFolder succeeds, otherwise the reason it filled in. Callers check this first,
// so a broken folder is reported as such and not as "no window".
std::string folderProblem()
{
    std::string error;
    return messageFolder(&error) ? std::string() : error;
}

// The window that args[1] names ("--class CLASS" or a handle; the caller has checked that the
// arguments are there). nullopt, with the reason printed, when there is no such window.
std::optional<uint64_t> targetArgument(const std::vector<std::string> &args)
{
    // Only the --class form looks anything up. Its failures are run-time ones, so they are printed
    // and come back as nullopt, which the caller turns into status 1.
    if (args[1] == "--class") {
        const std::string className = classArgument(args[2]);
        if (const std::string problem = folderProblem(); !problem.empty()) {
            fail(problem);
            return std::nullopt;
        }
        const uint64_t handle = FindWindowByClass(className);
        if (handle == 0) {
            fail("no window of class " + className);
            return std::nullopt;
        }
        return handle;
    }
    // A literal handle is not looked up here; a handle with no window is only found out when
    // delivery fails. FindWindowByClass uses 0 for "none", so 0 is refused.
    const uint64_t handle = numberArgument(args[1], ~uint64_t(0));
    if (handle == 0)
        throw UsageError { "handle 0 names no window" };
    return handle;
}

// Turns the errno left by a failed PostMessageTo or SendCopyData into a message and always returns
// 1.
int notDelivered(uint64_t handle, int error)
{
    switch (error) {
    case EACCES:
        return fail(folderProblem());
    case EAGAIN:
        return fail("the queue of window " + std::to_string(handle) + " is full");
    case ETIMEDOUT:
        return fail("window " + std::to_string(handle) + " did not answer in time");
    case EPROTO:
        return fail("window " + std::to_string(handle) + " closed without an answer");
    // Both codes are reported the same way, as a handle with no window behind it.
    case ENOENT:
    case ECONNREFUSED:
        return fail("no window " + std::to_string(handle));
    default:
        return fail("cannot reach window " + std::to_string(handle) + ": " + std::strerror(error));
    }
}

// args[0] is the command and counts toward min and max; run has already made sure it exists.
void expectArguments(const std::vector<std::string> &args, size_t min, size_t max)
{
    if (args.size() < min || args.size() > max)
        throw UsageError { "wrong number of arguments for \"" + args[0]
            + "\" (see zelmsg --help)" };
}

// Empty data yields an empty suffix, so the line is just "copydata CODE". The decoded text is
// shown only when no byte is below 0x20 or is 0x7F; bytes of 0x80 and up pass, so non-ASCII text
// prints as it is.
std::string describeData(std::span<const std::byte> data)
{
    if (data.empty())
        return {};
    if (const auto text = textFromUtf16Buffer(data)) {
        bool plain = true;
        for (unsigned char c : *text)
            plain = plain && c >= 0x20 && c != 0x7F;
        if (plain)
            return " " + *text;
    }
    // In every other case each byte of the raw data is written as two lowercase hex digits, with
    // no separators.
    std::string out = " hex:";
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::byte b : data) {
        const auto v = std::to_integer<unsigned>(b);
        // High nibble first, so the byte 0x7F prints as "7f".
        out += kDigits[v >> 4];
        out += kDigits[v & 0xF];
    }
    return out;
}

// Prints one line and pushes it out at once: whoever reads the output waits for it.
bool printLine(const std::string &line)
{
    // Returns false when writing or flushing fails; listen uses this to stop once nobody reads its
    // output.
    return std::fputs((line + "\n").c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
}

int listen(const std::string &className)
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // SIGHUP also ends listening, like SIGTERM and SIGINT.
    sigaddset(&stopSignals, SIGHUP);
    // The signals arrive as a readable descriptor, so that the window is destroyed (and its
    // endpoints removed) on the normal way out.
    if (::sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0)
        return fail(std::string("cannot block signals: ") + std::strerror(errno));
    // signalfd only reports signals that are blocked, so the sigprocmask call above has to come
    // first.
    const int signals = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signals < 0)
        return fail(std::string("cannot watch signals: ") + std::strerror(errno));
    // With SIGPIPE ignored, printing to a closed pipe makes printLine fail instead of killing the
    // process, so the loop ends normally and the window is destroyed.
    std::signal(SIGPIPE, SIG_IGN);

    std::string error;
    // On failure the signal descriptor is closed before returning; on success the window lives
    // until listen returns.
    const auto window = MessageWindow::create(className, &error);
    if (!window) {
        ::close(signals);
        return fail(error);
    }
    // The handle is printed before any message is read, so a script can take it and start sending.
    // If even this print fails, the loop never runs.
    bool writing = printLine(std::to_string(window->handle()));
    while (writing) {
        // Rebuilt on every round. The timeout of -1 means the loop only wakes for a message or a
        // stop signal.
        pollfd fds[3] = { { window->postDescriptor(), POLLIN, 0 },
            { window->sendDescriptor(), POLLIN, 0 }, { signals, POLLIN, 0 } };
        // EINTR is retried. Any other poll error ends the loop, and listen still returns 0.
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // A stop signal wins over messages that arrive in the same round; the signal is never read
        // from the descriptor, only noticed.
        if (fds[2].revents)
            break;
        if (fds[0].revents) {
            // Once writing is false, the short-circuit skips printLine, but the queued posts are
            // still taken off the queue.
            window->readPosts([&](const PostedMessage &post) {
                writing = writing
                    && printLine("post " + std::to_string(post.message) + " "
                        + std::to_string(post.wParam) + " " + std::to_string(post.lParam));
            });
        }
        if (fds[1].revents) {
            window->serveCopyData([&](uint64_t code, std::span<const std::byte> data) {
                writing
                    = writing && printLine("copydata " + std::to_string(code) + describeData(data));
                // Every record is answered with 1, even after output has failed, so the sender
                // always gets a result.
                return std::optional<int64_t>(1);
            });
        }
    }
    ::close(signals);
    // Status 0 also when the output closed or poll failed.
    return 0;
}

// args holds the arguments after the program name. Argument problems throw UsageError; missing
// windows and delivery failures return 1.
int run(const std::vector<std::string> &args)
{
    if (args.empty())
        throw UsageError { "no command (see zelmsg --help)" };
    const std::string &command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "find") {
        expectArguments(args, 2, 2);
        const std::string className = classArgument(args[1]);
        if (const std::string problem = folderProblem(); !problem.empty())
            return fail(problem);
        const uint64_t handle = FindWindowByClass(className);
        if (handle == 0)
            return fail("no window of class " + className);
        // The handle is printed unsigned and in full 64 bits, in decimal.
        std::printf("%llu\n", static_cast<unsigned long long>(handle));
        return 0;
    }
    if (command == "post") {
        // Parse every argument before looking for the window: a usage error wins.
        expectArguments(args, 3, 6);
        // The check above guarantees that args[1] and args[2] exist. With --class, the class takes
        // args[2] and MSG moves to index 3: "post --class Foo 5 1 -2" has 6 arguments and first =
        // 3, within 4 to 6.
        const bool byClass = args[1] == "--class";
        const size_t first = byClass ? 3 : 2;
        expectArguments(args, first + 1, first + 3);
        // Capped at 0xFFFFFFFF, so the cast to 32 bits loses nothing.
        const auto message = static_cast<uint32_t>(numberArgument(args[first], 0xFFFFFFFFu));
        const uint64_t wParam
            = args.size() > first + 1 ? numberArgument(args[first + 1], ~uint64_t(0)) : 0;
        const int64_t lParam = args.size() > first + 2 ? signedArgument(args[first + 2]) : 0;
        // Comes after all parsing. It may still throw, for a bad class name or handle 0, or print
        // the reason and return nullopt.
        const auto handle = targetArgument(args);
        if (!handle)
            return 1;
        // errno is read right after the failed call, before anything else can change it.
        if (!PostMessageTo(*handle, message, wParam, lParam))
            return notDelivered(*handle, errno);
        return 0;
    }
    if (command == "copydata") {
        expectArguments(args, 3, 5);
        const bool byClass = args[1] == "--class";
        const size_t first = byClass ? 3 : 2;
        // TEXT is optional; without it the record carries no data at all.
        expectArguments(args, first + 1, first + 2);
        const uint64_t code = numberArgument(args[first], ~uint64_t(0));
        const std::vector<std::byte> data
            = args.size() > first + 1 ? utf16Buffer(args[first + 1]) : std::vector<std::byte>();
        const auto handle = targetArgument(args);
        if (!handle)
            return 1;
        const CopyDataAnswer answer = SendCopyData(*handle, code, data);
        if (!answer.delivered)
            return notDelivered(*handle, errno);
        // The result is printed even when no handler took the record; stderr then notes that it is
        // the default.
        std::printf("%lld\n", static_cast<long long>(answer.result));
        if (!answer.handled)
            std::fprintf(stderr, "zelmsg: not handled by window %llu (default result)\n",
                static_cast<unsigned long long>(*handle));
        return 0;
    }
    if (command == "listen") {
        expectArguments(args, 2, 2);
        // Returns only after a stop signal, an output failure or a poll error.
        return listen(classArgument(args[1]));
    }
    throw UsageError { "unknown command \"" + command + "\" (see zelmsg --help)" };
}

} // namespace

int main(int argc, char **argv)
{
    try {
        // argv + 1 drops the program name, so run sees the command at index 0.
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError &e) {
        std::fprintf(stderr, "zelmsg: %s\n", e.message.c_str());
        return 2;
    }
}
