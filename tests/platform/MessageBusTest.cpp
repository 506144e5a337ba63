// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MessageBus.h"
#include "platform/MessageWire.h"

#include "../ScopedEnv.h"
#include "../config/ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zel::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// Builds a byte vector from small numbers, so expected records can be written out byte by byte.
std::vector<std::byte> bytes(std::initializer_list<unsigned> values)
{
    std::vector<std::byte> out;
    for (unsigned v : values)
        out.push_back(static_cast<std::byte>(v));
    return out;
}

// Copies the characters as raw bytes, without a terminator.
std::vector<std::byte> bytesOf(std::string_view text)
{
    std::vector<std::byte> out(text.size());
    std::memcpy(out.data(), text.data(), text.size());
    return out;
}

// encodePost and encodeAnswer return fixed-size arrays; this turns one into a vector so it can be
// compared with bytes().
template <size_t N> std::vector<std::byte> toVector(const std::array<std::byte, N> &a)
{
    return { a.begin(), a.end() };
}

// --- the records -----------------------------------------------------------------------------

TEST(MessageWireTest, RecordsAreLaidOutLittleEndianAtTheirOffsets)
{
    // A post is 32 bytes. The magic ZELP comes first, then version 1 as a 16-bit number and two
    // reserved bytes. The 32-bit first field follows at offset 8 and four reserved bytes after it,
    // then the 64-bit second field at 16 and the signed 64-bit third at 24, all little-endian; -2
    // is FE followed by seven FF.
    EXPECT_EQ(toVector(encodePost({ 0x11223344u, 0x0102030405060708u, -2 })),
        bytes({ 'Z', 'E', 'L', 'P', 1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, //
            8, 7, 6, 5, 4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }));
    // A copy-data request is a 20-byte header followed by the data. The header holds the magic
    // ZELC, the version, the 64-bit code at offset 8 and the 32-bit data length at 16.
    EXPECT_EQ(encodeCopyDataRequest(0x0A0B0C0D0E0F1011u, bytesOf("hi")),
        bytes({ 'Z', 'E', 'L', 'C', 1, 0, 0, 0, 0x11, 0x10, 0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, //
            2, 0, 0, 0, 'h', 'i' }));
    // An answer is 16 bytes: the magic ZELA, the version, byte 6 set to 1 when handled, and the
    // signed 64-bit result at offset 8, so 0x0102 is written as 2, 1.
    EXPECT_EQ(toVector(encodeAnswer(true, 0x0102)),
        bytes({ 'Z', 'E', 'L', 'A', 1, 0, 1, 0, 2, 1, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(toVector(encodeAnswer(false, -1)),
        bytes({ 'Z', 'E', 'L', 'A', 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }));
}

TEST(MessageWireTest, RecordsDecodeToWhatWasEncoded)
{
    // The extremes of each field show that no width or sign is lost: all-ones unsigned values and
    // both int64 limits.
    for (const PostedMessage &m :
        { PostedMessage { 32868, 0, 0 }, PostedMessage { 0xFFFFFFFFu, ~uint64_t(0), INT64_MIN },
            PostedMessage { 1, 2, INT64_MAX } }) {
        const auto datagram = encodePost(m);
        EXPECT_EQ(decodePost(datagram), m);
    }
    // kMaxCopyData bytes is the most a request may carry; it must still encode and decode.
    const std::vector<std::byte> data(kMaxCopyData, std::byte { 7 });
    const auto request = encodeCopyDataRequest(1126, data);
    ASSERT_EQ(request.size(), kCopyDataHeaderSize + kMaxCopyData);
    const auto header = decodeCopyDataHeader(request); // the whole request: the header is read
    ASSERT_TRUE(header);
    EXPECT_EQ(header->code, 1126u);
    EXPECT_EQ(header->length, kMaxCopyData);
    // One byte over the limit: no receiver would take it.
    EXPECT_TRUE(encodeCopyDataRequest(1, std::vector<std::byte>(kMaxCopyData + 1)).empty());

    EXPECT_EQ(decodeAnswer(encodeAnswer(true, INT64_MIN)), std::pair(true, INT64_MIN));
    EXPECT_EQ(decodeAnswer(encodeAnswer(false, 0)), std::pair(false, int64_t(0)));
}

// One row of the decoder table: which record to build, how to damage it, and whether the matching
// decoder must still accept it.
struct DamagedRecord {
    const char *name;
    char kind; // 'p' post, 'h' request header, 'a' answer
    std::function<void(std::vector<std::byte> &)> damage;
    bool accepted;
};

TEST(MessageWireTest, DecodersCheckLengthMagicAndVersion)
{
    // Returns a damage step that overwrites one byte; at and value are captured by copy, so each
    // row keeps its own step after set returns.
    const auto set = [](size_t at, unsigned value) {
        return [=](std::vector<std::byte> &r) { r[at] = static_cast<std::byte>(value); };
    };
    // Returns a damage step that cuts or pads the record to a given size.
    const auto resize
        = [](size_t size) { return [=](std::vector<std::byte> &r) { r.resize(size); }; };
    // Decoders ignore the reserved bytes and the answer's flag bits other than the handled bit.
    // They demand the exact length, the record's own magic and version 1 read as a 16-bit number;
    // setting byte 5 alone makes that 0x101. The header decoder is given whole requests, so only a
    // short header is refused.
    const DamagedRecord cases[] = {
        { "post as made", 'p', [](auto &) {}, true },
        { "post, reserved fields set", 'p', [](auto &r) { r[6] = r[12] = std::byte { 9 }; }, true },
        { "post, wrong magic", 'p', set(3, 'C'), false },
        { "post, version 2", 'p', set(4, 2), false },
        { "post, version 0x101", 'p', set(5, 1), false },
        { "post, one byte short", 'p', resize(31), false },
        { "post, one byte long", 'p', resize(33), false },
        { "header as made", 'h', [](auto &) {}, true },
        { "header, wrong magic", 'h', set(0, 'z'), false },
        { "header, version 0", 'h', set(4, 0), false },
        { "header, one byte short", 'h', resize(19), false },
        { "answer as made", 'a', [](auto &) {}, true },
        { "answer, other flag bits", 'a', set(7, 0x80), true },
        { "answer, post magic", 'a', set(3, 'P'), false },
        { "answer, version 2", 'a', set(4, 2), false },
        { "answer, one byte short", 'a', resize(15), false },
        { "answer, one byte long", 'a', resize(17), false },
    };
    // Each row gets a freshly built record, damages it, then hands it to the decoder of its kind.
    for (const DamagedRecord &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::byte> record;
        switch (c.kind) {
        case 'p':
            record = toVector(encodePost({ 5, 6, 7 }));
            break;
        case 'h':
            // With no data the request is the 20-byte header alone.
            record = encodeCopyDataRequest(1025, {});
            break;
        default:
            record = toVector(encodeAnswer(true, 1));
        }
        c.damage(record);
        switch (c.kind) {
        case 'p':
            EXPECT_EQ(decodePost(record).has_value(), c.accepted);
            break;
        case 'h':
            EXPECT_EQ(decodeCopyDataHeader(record).has_value(), c.accepted);
            break;
        default:
            EXPECT_EQ(decodeAnswer(record).has_value(), c.accepted);
        }
    }
}

// --- text buffers ----------------------------------------------------------------------------

TEST(MessageWireTest, TextBuffersKeepTheTerminatorAndWholeSurrogatePairs)
{
    const std::string smile = "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units
    struct Case {
        const char *name;
        std::string text;
        size_t bufferChars;
        std::string expected;
    };
    // The text is written as UTF-16 into bufferChars units, with one unit kept for the terminating
    // zero and surrogate pairs never split. With 260 units, 259 hold text: 257 letters and a
    // two-unit character need 259 and fit, while 258 letters and the character need 260, so the
    // character is dropped whole.
    const Case cases[] = {
        { "address", "https://example.org/", 260, "https://example.org/" },
        { "empty", "", 260, "" },
        { "non-ASCII", "Z\xC3\xBCrich", 260, "Z\xC3\xBCrich" },
        { "259 characters fit", std::string(259, 'a'), 260, std::string(259, 'a') },
        { "260 characters are cut", std::string(260, 'a'), 260, std::string(259, 'a') },
        { "pair ends at the last unit", std::string(257, 'a') + smile, 260,
            std::string(257, 'a') + smile },
        { "pair across the cut", std::string(258, 'a') + smile, 260, std::string(258, 'a') },
        { "pair only", smile, 2, "" },
        { "room for the terminator only", "abc", 1, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto buffer = utf16Buffer(c.text, c.bufferChars);
        // In every row the buffer is bufferChars units of two bytes, whatever the text's length.
        ASSERT_EQ(buffer.size(), 2 * c.bufferChars);
        EXPECT_EQ(textFromUtf16Buffer(buffer), c.expected);
        // Zero-filled from the terminator to the end.
        size_t end = 0;
        // Steps over whole units to the first zero unit, which every buffer here has.
        while (buffer[end] != std::byte { 0 } || buffer[end + 1] != std::byte { 0 })
            end += 2;
        EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<ptrdiff_t>(end), buffer.end(),
            [](std::byte b) { return b == std::byte { 0 }; }));
    }
    // Zero units leave no room even for the terminator, so nothing is returned.
    EXPECT_TRUE(utf16Buffer("abc", 0).empty());
}

// Bytes are read as little-endian units up to the first unit that is zero as a whole, counting
// from even offsets. Without such a unit the result is nullopt; a lone surrogate still gives text.
TEST(MessageWireTest, TextNeedsAWholeZeroUnitWithinTheData)
{
    struct Case {
        const char *name;
        std::vector<std::byte> data;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        { "terminated", bytes({ 'a', 0, 'b', 0, 0, 0 }), "ab" },
        { "text after the terminator is not read", bytes({ 'a', 0, 0, 0, 'b', 0 }), "a" },
        { "no terminator", bytes({ 'a', 0, 'b', 0 }), std::nullopt },
        { "zero bytes across two units are none", bytes({ 'a', 0, 0, 'b' }), std::nullopt },
        { "a last odd zero byte is no unit", bytes({ 'a', 0, 0 }), std::nullopt },
        { "a zero low byte is part of a character", bytes({ 0, 'a', 0, 0 }), "\xE6\x84\x80" },
        { "lone surrogate", bytes({ 0x00, 0xD8, 0, 0 }), "\xEF\xBF\xBD" },
        { "no data", {}, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textFromUtf16Buffer(c.data), c.text);
    }
}

// --- the bus ---------------------------------------------------------------------------------

// A private runtime folder: XDG_RUNTIME_DIR points into a fresh temporary folder.
class MessageBusTest : public ::testing::Test {
protected:
    // dir is declared first, so it exists when runtime and folder are initialized from its path;
    // members are built in declaration order.
    TempDir dir;
    // XDG_RUNTIME_DIR points at the run subfolder of the temporary folder; the folder test expects
    // the bus folder at run/zel.
    ScopedEnv runtime { "XDG_RUNTIME_DIR", dir.path() + "run" };
    const std::string folder = dir.path() + "run/zel";

    // Only run is made here, with mode 0700; zel is left for the bus to create, or for a test to
    // create in its own way.
    void SetUp() override { ASSERT_EQ(::mkdir((dir.path() + "run").c_str(), 0700), 0); }

    // Path of one of a window's sockets: the decimal handle followed by .post or .send.
    std::string endpoint(uint64_t handle, const char *suffix) const
    {
        return folder + "/" + std::to_string(handle) + suffix;
    }
    // Path of the file that names the window registered for a class.
    std::string index(const std::string &className) const { return folder + "/class-" + className; }

    // The lock file is skipped, so an empty list means that no endpoint or index file is left.
    std::vector<std::string> folderNames() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name != "index.lock")
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // A failed creation is recorded as a test failure with its error text, and the null pointer is
    // still returned for the caller to check.
    static std::unique_ptr<MessageWindow> makeWindow(const std::string &className)
    {
        std::string error;
        auto window = MessageWindow::create(className, &error);
        EXPECT_TRUE(window) << error;
        return window;
    }
};

// True when fd has a datagram or a pending connection within timeout; poll returns 1 as only one
// descriptor is watched.
bool waitReadable(int fd, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    pollfd p { fd, POLLIN, 0 };
    return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
}

// Serves a window until the sender's future is ready (or ten seconds passed).
template <typename T>
T serveUntilAnswered(MessageWindow *window, std::future<T> &sender,
    const MessageWindow::CopyDataHandler &handler, std::unique_ptr<MessageWindow> *owner = nullptr)
{
    // The sender blocks in another thread until it is answered, so this thread must serve the
    // window meanwhile; the deadline keeps a broken test from hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sender.wait_for(std::chrono::seconds(0)) != std::future_status::ready
        && std::chrono::steady_clock::now() < deadline) {
        // When owner is given and a handler has reset it, window points at a destroyed object, so
        // the loop stops serving and only waits for the sender.
        if ((!owner || *owner)
            && waitReadable(window->sendDescriptor(), std::chrono::milliseconds(50)))
            window->serveCopyData(handler);
    }
    return sender.get();
}

// memcpy also copies the terminating NUL, so path must be shorter than sun_path.
sockaddr_un addressOf(const std::string &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Connects straight to a window's stream socket, so a test can write requests SendCopyData would
// never send; -1 when the connection fails.
int rawConnect(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one datagram from a fresh unbound socket, so a test can post records the encoders never
// make; true when every byte went out.
bool rawDatagram(const std::string &path, std::span<const std::byte> data)
{
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    const ssize_t n = ::sendto(fd, data.data(), data.size(), 0,
        reinterpret_cast<const sockaddr *>(&address), sizeof address);
    ::close(fd);
    return n == static_cast<ssize_t>(data.size());
}

TEST_F(MessageBusTest, TheFolderIsCreatedPrivateWhateverTheUmask)
{
    // A umask of 0777 would clear every permission bit of a plain mkdir; the folder must still
    // come out 0700.
    const mode_t saved = ::umask(0777);
    std::string error;
    const auto path = messageFolder(&error);
    ::umask(saved);
    ASSERT_TRUE(path) << error;
    EXPECT_EQ(*path, folder);
    struct stat st { };
    // lstat, so a symbolic link to a folder cannot pass as the folder itself.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(MessageBusTest, AnUnsafeFolderIsRefusedAndNothingIsBound)
{
    struct Case {
        const char *name;
        std::function<void()> make;
        bool needsRoot;
    };
    const std::string other = dir.path() + "elsewhere";
    // Each row makes one kind of folder the bus must refuse: one others may enter or read, a
    // symbolic link even to a private folder, a regular file, and a folder owned by another user.
    const Case cases[] = {
        { "mode 0755",
            [&] { fs::create_directory(folder), fs::permissions(folder, fs::perms(0755)); },
            false },
        { "mode 0710",
            [&] { fs::create_directory(folder), fs::permissions(folder, fs::perms(0710)); },
            false },
        { "symbolic link to a private folder",
            [&] {
                fs::create_directory(other);
                fs::permissions(other, fs::perms(0700));
                fs::create_directory_symlink(other, folder);
            },
            false },
        { "regular file", [&] { std::ofstream(folder) << "x"; }, false },
        { "another user's folder",
            [&] {
                fs::create_directory(folder);
                fs::permissions(folder, fs::perms(0700));
                EXPECT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
            },
            true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue; // only root can give a folder away
        // Both places are cleared, so each row starts without the files of the row before.
        fs::remove_all(folder);
        fs::remove_all(other);
        c.make();
        std::string error;
        // The error names the refused path. Creating a window fails too, and posting fails with
        // EACCES rather than looking for the window.
        EXPECT_FALSE(messageFolder(&error));
        EXPECT_NE(error.find(folder), std::string::npos) << error;
        error.clear();
        EXPECT_FALSE(MessageWindow::create("VUZEDI3", &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(PostMessageTo(uint64_t(::getpid()) << 20 | 1, 1, 0, 0));
        EXPECT_EQ(errno, EACCES);
        // Nothing may have been bound inside a refused folder or at the target of the link.
        if (fs::is_directory(fs::symlink_status(folder))) {
            EXPECT_TRUE(fs::is_empty(folder));
        }
        if (fs::exists(other)) {
            EXPECT_TRUE(fs::is_empty(other));
        }
    }
}

TEST_F(MessageBusTest, ClassNamesAreCheckedBeforeTheyBecomeFileNames)
{
    // Refused names are empty, over 64 characters, holding a slash, blank, dot or non-ASCII byte,
    // or being a dot name; each is refused for creating a window and gives 0 on lookup.
    for (const std::string &name : std::vector<std::string> {
             "", std::string(65, 'a'), "a/b", "../x", "..", "a b", "K\xC3\xBC", "a.b" }) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(MessageWindow::create(name, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(FindWindowByClass(name), 0u);
    }
    // 64 characters is the longest name accepted.
    const auto window = makeWindow(std::string(64, 'Z'));
    ASSERT_TRUE(window);
    EXPECT_EQ(FindWindowByClass(std::string(64, 'Z')), window->handle());
    // Upper-case letters, digits, underscore and hyphen pass the check.
    EXPECT_TRUE(isValidClassName("DUZIZEZUVEZU_-09"));
}

TEST_F(MessageBusTest, AWindowHasItsEndpointsItsIndexEntryAndAHandleOfItsProcess)
{
    auto window = makeWindow("VUZEDI3");
    ASSERT_TRUE(window);
    const uint64_t handle = window->handle();
    // The tests build handles as the pid shifted left by 20 bits with a nonzero low part;
    // ownerOfHandle must give the pid back.
    EXPECT_EQ(ownerOfHandle(handle), ::getpid());
    EXPECT_NE(handle & 0xFFFFF, 0u);
    // A window binds a .post and a .send socket and writes class-<name> holding its decimal handle
    // and a newline.
    EXPECT_EQ(folderNames(),
        (std::vector<std::string> {
            std::to_string(handle) + ".post", std::to_string(handle) + ".send", "class-VUZEDI3" }));
    std::ifstream in(index("VUZEDI3"));
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, std::to_string(handle) + "\n");
    EXPECT_EQ(FindWindowByClass("VUZEDI3"), handle);
    EXPECT_TRUE(WindowExists(handle));

    // Destroying the window removes both sockets and its index entry.
    window.reset();
    EXPECT_TRUE(folderNames().empty());
    EXPECT_FALSE(WindowExists(handle));
    EXPECT_EQ(FindWindowByClass("VUZEDI3"), 0u);
}

TEST_F(MessageBusTest, PostsArriveInOrderAndDamagedDatagramsAreDropped)
{
    const auto window = makeWindow("VUZEDI3");
    ASSERT_TRUE(window);
    const std::string post = endpoint(window->handle(), ".post");
    const auto good = encodePost({ 9, 9, 9 });
    std::vector<std::byte> longer(good.begin(), good.end());
    longer.push_back(std::byte { 0 });
    std::vector<std::byte> wrongMagic(good.begin(), good.end());
    wrongMagic[0] = std::byte { 'X' };

    EXPECT_TRUE(PostMessageTo(window->handle(), 32868, 0, 0));
    // Four damaged datagrams go between the good posts: one byte short, one byte long, wrong magic
    // and empty.
    ASSERT_TRUE(rawDatagram(post, std::span(good).first(31)));
    ASSERT_TRUE(rawDatagram(post, longer));
    ASSERT_TRUE(rawDatagram(post, wrongMagic));
    ASSERT_TRUE(rawDatagram(post, {}));
    EXPECT_TRUE(PostMessageTo(window->handle(), 0xFFFFFFFFu, ~uint64_t(0), INT64_MIN));
    EXPECT_TRUE(PostMessageTo(window->handle(), 32878, 2, -1));

    std::vector<PostedMessage> seen;
    // One wait is enough: a single readPosts call reads every queued datagram and skips the
    // damaged ones.
    ASSERT_TRUE(waitReadable(window->postDescriptor()));
    window->readPosts([&](const PostedMessage &m) { seen.push_back(m); });
    EXPECT_EQ(seen,
        (std::vector<PostedMessage> {
            { 32868, 0, 0 }, { 0xFFFFFFFFu, ~uint64_t(0), INT64_MIN }, { 32878, 2, -1 } }));
    // All of them were read: nothing waits any more.
    EXPECT_FALSE(waitReadable(window->postDescriptor(), std::chrono::milliseconds(0)));
}

TEST_F(MessageBusTest, CopyDataReachesTheHandlerAndItsAnswerTheSender)
{
    const auto window = makeWindow("VUZEDI3");
    ASSERT_TRUE(window);
    struct Case {
        const char *name;
        std::vector<std::byte> data;
        std::optional<int64_t> result;
    };
    // The rows are a handled text, empty data with a negative result, a handler returning nullopt
    // (an answer not handled, with result 0), and the largest data allowed.
    const Case cases[] = {
        { "text command, handled", utf16Buffer("https://example.org/"), 1 },
        { "no data, negative result", {}, -7 },
        { "not handled", utf16Buffer(""), std::nullopt },
        { "largest data", std::vector<std::byte>(kMaxCopyData, std::byte { 0x5A }), INT64_MAX },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t seenCode = 0;
        std::vector<std::byte> seenData;
        int calls = 0;
        // SendCopyData blocks until answered, so it runs on its own thread while this one serves.
        auto sender = std::async(
            std::launch::async, [&] { return SendCopyData(window->handle(), 1025, c.data); });
        const CopyDataAnswer answer = serveUntilAnswered(
            window.get(), sender, [&](uint64_t code, std::span<const std::byte> data) {
                ++calls;
                seenCode = code;
                seenData.assign(data.begin(), data.end());
                return c.result;
            });
        // The handler runs once per request and sees code and data exactly as sent.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seenCode, 1025u);
        EXPECT_EQ(seenData, c.data);
        EXPECT_TRUE(answer.delivered);
        EXPECT_EQ(answer.handled, c.result.has_value());
        EXPECT_EQ(answer.result, c.result.value_or(0));
    }
}

TEST_F(MessageBusTest, ADeclaredLengthOverTheLimitIsRefusedWithoutReadingIt)
{
    const auto window = makeWindow("VUZEDI3");
    ASSERT_TRUE(window);
    const int fd = rawConnect(endpoint(window->handle(), ".send"));
    ASSERT_GE(fd, 0);
    auto header = encodeCopyDataRequest(1025, {});
    header[16] = std::byte { 0x01 }; // length 65537
    header[18] = std::byte { 0x01 };
    // Only the header is written. The window must refuse from the declared length alone, not wait
    // for 65537 bytes that never come.
    ASSERT_EQ(::write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    bool called = false;
    ASSERT_TRUE(waitReadable(window->sendDescriptor()));
    window->serveCopyData([&](uint64_t, std::span<const std::byte>) {
        called = true;
        return std::optional<int64_t>(1);
    });
    EXPECT_FALSE(called);
    std::array<std::byte, kAnswerSize> answer;
    ASSERT_EQ(::read(fd, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
    // The refusal is answered as not handled with result 0.
    EXPECT_EQ(decodeAnswer(answer), std::pair(false, int64_t(0)));
    ::close(fd);

    // The sender refuses such data itself, before it connects.
    errno = 0;
    const auto sent = SendCopyData(window->handle(), 1, std::vector<std::byte>(kMaxCopyData + 1));
    EXPECT_FALSE(sent.delivered);
    EXPECT_EQ(errno, EMSGSIZE);
    // No connection was made, so nothing waits on the send socket.
    EXPECT_FALSE(waitReadable(window->sendDescriptor(), std::chrono::milliseconds(0)));
}

TEST_F(MessageBusTest, IncompleteOrForeignRequestsAreDroppedWithoutAnAnswer)
{
    const auto window = makeWindow("VUZEDI3");
    ASSERT_TRUE(window);
    const auto request = encodeCopyDataRequest(1025, std::vector<std::byte>(100, std::byte { 1 }));
    auto wrongMagic = request;
    wrongMagic[3] = std::byte { 'P' };
    struct Case {
        const char *name;
        std::span<const std::byte> written;
        bool keepOpen; // a stalled sender: only the deadline ends the wait
    };
    // Three requests cut short and one with the post magic; a stalled sender writes part of a
    // request, then neither writes more nor closes.
    const Case cases[] = {
        { "part of the header, stalled", std::span(request).first(5), true },
        { "part of the data, stalled", std::span(request).first(30), true },
        { "part of the data, then closed", std::span(request).first(30), false },
        { "wrong magic", wrongMagic, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = rawConnect(endpoint(window->handle(), ".send"));
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, c.written.data(), c.written.size()),
            static_cast<ssize_t>(c.written.size()));
        // SHUT_WR ends the data but keeps the socket open for reading, so the test can see whether
        // an answer comes.
        if (!c.keepOpen)
            ::shutdown(fd, SHUT_WR);
        bool called = false;
        ASSERT_TRUE(waitReadable(window->sendDescriptor()));
        window->serveCopyData([&](uint64_t, std::span<const std::byte>) {
            called = true;
            return std::optional<int64_t>(1);
        });
        EXPECT_FALSE(called);
        // Closed without an answer (a reset when unread bytes were left behind).
        std::byte b;
        EXPECT_LE(::read(fd, &b, 1), 0);
        ::close(fd);
    }
    // The window still serves the next sender.
    auto sender
        = std::async(std::launch::async, [&] { return SendCopyData(window->handle(), 1028, {}); });
    // A good sender after four bad ones is still served, so no bad request stopped the window from
    // listening.
    const auto answer = serveUntilAnswered(window.get(), sender,
        [](uint64_t, std::span<const std::byte>) { return std::optional<int64_t>(3); });
    EXPECT_TRUE(answer.delivered);
    EXPECT_EQ(answer.result, 3);
}

TEST_F(MessageBusTest, ASenderGivesUpWhenNoAnswerComesInTime)
{
    const auto window = makeWindow("VUZEDI3");
    ASSERT_TRUE(window);
    errno = 0;
    // The last argument is a timeout in milliseconds; with nobody calling serveCopyData the sender
    // gives up with ETIMEDOUT.
    const auto answer = SendCopyData(window->handle(), 1033, {}, 100); // nobody serves
    EXPECT_FALSE(answer.delivered);
    EXPECT_EQ(errno, ETIMEDOUT);
}

TEST_F(MessageBusTest, AHandleWithoutAWindowIsRefused)
{
    ASSERT_TRUE(messageFolder());
    // A handle of this process whose low part no window here has; posting and sending must fail
    // with ENOENT.
    const uint64_t nobody = uint64_t(::getpid()) << 20 | 0xFFFFF;
    errno = 0;
    EXPECT_FALSE(PostMessageTo(nobody, 1, 2, 3));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(SendCopyData(nobody, 1025, utf16Buffer("x")).delivered);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(WindowExists(nobody));
    // Handle 0 is refused everywhere, as FindWindowByClass also uses 0 for no window.
    EXPECT_FALSE(WindowExists(0));
    EXPECT_FALSE(PostMessageTo(0, 1, 2, 3));
    EXPECT_EQ(FindWindowByClass("DUZIZEZUVEZU"), 0u);
}

// Forks a child that exits at once and reaps it with waitpid, so the returned pid names no running
// process, not even a zombie.
pid_t endedProcess()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST_F(MessageBusTest, FindingAStaleWindowRemovesItsFiles)
{
    ASSERT_TRUE(messageFolder());
    // A window whose process has ended (left behind by a crash).
    const uint64_t ended = uint64_t(endedProcess()) << 20 | 1;
    std::ofstream(endpoint(ended, ".post")) << "";
    std::ofstream(endpoint(ended, ".send")) << "";
    std::ofstream(index("Ended")) << ended << "\n";
    // A window of this process whose sockets were closed without removing them.
    const uint64_t closed = uint64_t(::getpid()) << 20 | 0xFFFFE;
    // Sockets bound and closed again leave socket files nobody listens on. Their pid is alive, so
    // only a refused connection can show them stale.
    for (const auto &[suffix, type] :
        { std::pair(".post", SOCK_DGRAM), std::pair(".send", SOCK_STREAM) }) {
        const int fd = ::socket(AF_UNIX, type, 0);
        const sockaddr_un address = addressOf(endpoint(closed, suffix));
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    std::ofstream(index("Closed")) << closed << "\n";
    // Two endpoints and one index entry per window: six names.
    ASSERT_EQ(folderNames().size(), 6u);

    // Each lookup finds its entry stale, answers 0 and removes the entry and both endpoints.
    EXPECT_EQ(FindWindowByClass("Ended"), 0u);
    EXPECT_EQ(FindWindowByClass("Closed"), 0u);
    EXPECT_TRUE(folderNames().empty());

    // A post to a closed window also finds it stale.
    const uint64_t closedAgain = closed - 1;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    const sockaddr_un address = addressOf(endpoint(closedAgain, ".post"));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    std::ofstream(index("ClosedAgain")) << closedAgain << "\n";
    errno = 0;
    // The refused post reports ECONNREFUSED and removes that window's files as well.
    EXPECT_FALSE(PostMessageTo(closedAgain, 1, 0, 0));
    EXPECT_EQ(errno, ECONNREFUSED);
    EXPECT_TRUE(folderNames().empty());
}

TEST_F(MessageBusTest, RegisteringSweepsTheFilesOfEndedProcessesOnly)
{
    const auto live = makeWindow("Live");
    ASSERT_TRUE(live);
    const uint64_t ended = uint64_t(endedProcess()) << 20 | 3;
    std::ofstream(endpoint(ended, ".post")) << "";
    std::ofstream(endpoint(ended, ".send")) << "";
    std::ofstream(index("Ended")) << ended << "\n";
    // A file outside the bus's naming must survive the sweep.
    std::ofstream(folder + "/notes.txt") << "not ours to remove";

    // Creating this window sweeps the folder: the ended process's files go, while the live
    // window's files and notes.txt stay.
    const auto window = makeWindow("VUZEDI3");
    ASSERT_TRUE(window);
    const auto names = [](std::initializer_list<uint64_t> handles) {
        std::vector<std::string> out { "class-Live", "class-VUZEDI3", "notes.txt" };
        for (uint64_t h : handles) {
            out.push_back(std::to_string(h) + ".post");
            out.push_back(std::to_string(h) + ".send");
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(folderNames(), names({ live->handle(), window->handle() }));
    EXPECT_EQ(FindWindowByClass("Live"), live->handle());
}

// A second window of a class overwrites the index entry. The first, on closing, leaves the entry,
// which no longer names it, and closing the last one removes the file.
TEST_F(MessageBusTest, TheLastWindowOfAClassWinsAndAnEarlierOneLeavesItsEntry)
{
    auto first = makeWindow("VUZEDI3");
    auto second = makeWindow("VUZEDI3");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->handle(), second->handle());
    EXPECT_EQ(FindWindowByClass("VUZEDI3"), second->handle());
    first.reset();
    EXPECT_EQ(FindWindowByClass("VUZEDI3"), second->handle());
    // The second window keeps its sockets after the first has closed.
    EXPECT_TRUE(PostMessageTo(second->handle(), 1, 0, 0));
    second.reset();
    EXPECT_EQ(FindWindowByClass("VUZEDI3"), 0u);
    EXPECT_FALSE(fs::exists(index("VUZEDI3")));
}

TEST_F(MessageBusTest, AHandlerMayDestroyItsWindow)
{
    auto window = makeWindow("VUZEDI3");
    ASSERT_TRUE(window);
    const uint64_t handle = window->handle();
    MessageWindow *raw = window.get();

    ASSERT_TRUE(PostMessageTo(handle, 1, 0, 0));
    ASSERT_TRUE(PostMessageTo(handle, 2, 0, 0));
    ASSERT_TRUE(waitReadable(raw->postDescriptor()));
    // The handler destroys the window during the first post, so readPosts must stop and touch
    // nothing more; the second post is never handed out.
    int posts = 0;
    raw->readPosts([&](const PostedMessage &) {
        ++posts;
        window.reset();
    });
    EXPECT_EQ(posts, 1);
    // Destroying the window removed its socket file even while readPosts was running.
    EXPECT_FALSE(fs::exists(endpoint(handle, ".post")));

    window = makeWindow("VUZEDI3");
    ASSERT_TRUE(window);
    raw = window.get();
    const uint64_t second = window->handle();
    auto sender = std::async(std::launch::async, [&] { return SendCopyData(second, 1030, {}); });
    // Passing &window lets serveUntilAnswered stop using raw once the handler has reset window.
    const auto answer = serveUntilAnswered(
        raw, sender,
        [&](uint64_t, std::span<const std::byte>) {
            window.reset();
            return std::optional<int64_t>(1);
        },
        &window);
    // The answer still reaches the sender although the handler destroyed the window.
    EXPECT_TRUE(answer.delivered);
    EXPECT_EQ(answer.result, 1);
    EXPECT_FALSE(window);
    EXPECT_EQ(FindWindowByClass("VUZEDI3"), 0u);
}

// Only root can send as another user. The folder and the sockets are opened to everyone for
// the test, so that the credential check is the only barrier left.
TEST_F(MessageBusTest, MessagesFromAnotherUserAreDropped)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    const auto window = makeWindow("VUZEDI3");
    ASSERT_TRUE(window);
    const std::string post = endpoint(window->handle(), ".post");
    const std::string send = endpoint(window->handle(), ".send");
    // 0711 lets the other user pass through the folders to the sockets without listing them, and
    // 0666 lets it send to and connect to the sockets.
    for (const std::string &path : { dir.path(), dir.path() + "run", folder })
        ASSERT_EQ(::chmod(path.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(post.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(send.c_str(), 0666), 0);

    const auto datagram = encodePost({ 32868, 0, 0 });
    const auto request = encodeCopyDataRequest(1025, utf16Buffer("https://example.org/"));
    const pid_t child = ::fork();
    if (child == 0) {
        // Exit status: 0 request dropped, 1 a step failed, 2 an answer came.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        const int d = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        const sockaddr_un pa = addressOf(post);
        if (::sendto(d, datagram.data(), datagram.size(), 0,
                reinterpret_cast<const sockaddr *>(&pa), sizeof pa)
            != static_cast<ssize_t>(datagram.size()))
            ::_exit(1);
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un sa = addressOf(send);
        if (::connect(s, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0)
            ::_exit(1);
        // The window may close the connection before all of it is written.
        ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
        // A dropped request ends in a closed connection, so read returns 0 or an error; any answer
        // bytes make the child exit with 2.
        char answer[16];
        ::_exit(::read(s, answer, sizeof answer) > 0 ? 2 : 0);
    }
    ASSERT_GT(child, 0);
    int posts = 0;
    bool called = false;
    // The post from the other user does arrive and wake the socket, yet readPosts must drop it.
    ASSERT_TRUE(waitReadable(window->postDescriptor()));
    window->readPosts([&](const PostedMessage &) { ++posts; });
    ASSERT_TRUE(waitReadable(window->sendDescriptor()));
    window->serveCopyData([&](uint64_t, std::span<const std::byte>) {
        called = true;
        return std::optional<int64_t>(1);
    });
    int status = 0;
    // The child is reaped only after serving, since its read blocks until the window closes the
    // connection.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(posts, 0);
    EXPECT_FALSE(called);

    // The same records from this user are taken.
    ASSERT_TRUE(rawDatagram(post, datagram));
    ASSERT_TRUE(waitReadable(window->postDescriptor()));
    window->readPosts([&](const PostedMessage &) { ++posts; });
    EXPECT_EQ(posts, 1);
}

} // namespace
} // namespace zel::platform
