// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/FilterList.h"
#include "app/Startup.h"
#include "app/WebCopy.h"

#include "../config/ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zel {
namespace {

using test::ConfigWorld;

// The body the local server sends for a good download. Its Title of Downloaded is what tells a
// test that the downloaded INI was read rather than the local one. The tests also compare the INI
// and its last good copy with it byte for byte.
const char kServedIni[] = "[Browser]\nIniFileVersion=3.05\nTitle=Downloaded\n";

// A small HTTP server on 127.0.0.1 with a few fixed answers, one request per connection.
class LocalHttpServer {
public:
    // The address is zero-initialised, so its port is 0 and the kernel picks a free loopback port;
    // getsockname reads that port back. Any failed step aborts the whole test binary, because no
    // test here can run without the server.
    LocalHttpServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname both reads and rewrites len, so it must start as the full size of addr.
        socklen_t len = sizeof addr;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
            || ::listen(m_listen, 8) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            std::abort();
        // The port comes back in network byte order; for example, a port of 40000 is stored
        // byte-swapped on a little-endian host until ntohs turns it back.
        m_port = ntohs(addr.sin_port);
        // The thread starts only after m_listen and m_port are set, because serve reads m_listen
        // as soon as it runs.
        m_thread = std::thread([this] { serve(); });
    }
    // Setting m_stop ends serve's loop within one 50 ms poll timeout. The join has to come before
    // the close so that the thread never polls a descriptor that has already been closed.
    ~LocalHttpServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }

    // The path is appended as given, so it must begin with "/", as every path the tests pass does.
    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    // Connections are handled one at a time on this thread. The 50 ms poll timeout makes the loop
    // check m_stop even when no client ever connects. Each connection gets one answer and is then
    // closed, which matches the Connection: close header in every reply.
    void serve()
    {
        while (!m_stop) {
            pollfd p { m_listen, POLLIN, 0 };
            if (::poll(&p, 1, 50) <= 0)
                continue;
            // A failed accept is passed over and the loop polls again.
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            answer(client);
            ::close(client);
        }
    }

    // One ::send may write only part of the text, so the loop carries on from the offset reached.
    // It gives up silently on an error or on zero bytes written. MSG_NOSIGNAL stops a peer that
    // has already closed from raising SIGPIPE, which would otherwise kill the test process.
    static void send(int fd, const std::string &text)
    {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += size_t(n);
        }
    }

    // The exact Content-Length lets the client tell a complete body from a cut one.
    static void ok(int client, const std::string &body)
    {
        send(client,
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size())
                + "\r\nConnection: close\r\n\r\n" + body);
    }

    // Each xorshift step updates the 32-bit state, and the low byte of that state is kept. The
    // seed is fixed, so every run serves the same bytes; for example, a count of 8192 gives 8192
    // bytes.
    static std::string randomBytes(size_t count)
    {
        std::string out;
        uint32_t x = 2463534242u;
        for (size_t i = 0; i < count; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            out.push_back(char(x & 0xFF));
        }
        return out;
    }

    // Reads until the blank line that ends the request headers, and ignores any request body. If
    // the peer closes or fails before that line arrives, nothing is sent.
    static void answer(int client)
    {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, size_t(n));
        }
        // Takes the text from offset 4 up to the next space, which assumes a three-letter method
        // and a space. For example, "GET /ok.ini HTTP/1.1" gives "/ok.ini".
        const std::string path = request.substr(4, request.find(' ', 4) - 4);
        const std::string body = kServedIni;
        // Each path picks one fixed answer. /truncated.ini announces 5000 bytes but sends far
        // fewer and then closes, so the client sees the connection end early. /loop.ini redirects
        // to itself without end. /to-file.ini redirects to a file address. Any path not listed
        // gets a 404.
        if (path == "/ok.ini")
            send(client,
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size())
                    + "\r\nConnection: close\r\n\r\n" + body);
        else if (path == "/moved.ini")
            send(client,
                "HTTP/1.1 302 Found\r\nLocation: /ok.ini\r\nContent-Length: 0\r\nConnection: "
                "close\r\n\r\n");
        else if (path == "/loop.ini")
            send(client,
                "HTTP/1.1 302 Found\r\nLocation: /loop.ini\r\nContent-Length: 0\r\nConnection: "
                "close\r\n\r\n");
        else if (path == "/to-file.ini")
            send(client,
                "HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n"
                "Connection: close\r\n\r\n");
        else if (path == "/page.ini")
            ok(client, "<!DOCTYPE html>\n<html><head><title>Log in</title></head></html>\n");
        else if (path == "/random.ini")
            ok(client, randomBytes(8192));
        else if (path == "/other-version.ini")
            ok(client, "[Browser]\nIniFileVersion=3.04\nTitle=Old\n");
        else if (path == "/list.txt")
            ok(client, "+example.org\n-all\n");
        else if (path == "/bad-list.txt")
            ok(client, "+example.org\n-[z-a]\n");
        else if (path == "/empty.ini")
            send(client, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else if (path == "/error.ini")
            send(client,
                "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\nConnection: "
                "close\r\n\r\noops\n");
        else if (path == "/truncated.ini")
            send(client,
                "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: "
                "close\r\n\r\n[Browser]\nTitle=Tru");
        else
            send(client,
                "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot "
                "found");
    }

    int m_listen = -1;
    int m_port = 0;
    // Atomic because the destructor writes it on the test thread while serve reads it on the
    // server thread.
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// Its Title of Original shows that the local INI, not a download, was what got read.
const char kOriginalIni[] = "[Browser]\nIniFileVersion=3.05\nTitle=Original\n";

// Starts with -ini= and -urlini= and returns the title read.
std::string startWithDownload(ConfigWorld &world, const std::string &url)
{
    CZELConfiguration c = world.make();
    StartupState state;
    // -ini comes before -urlini here; the BeforeAnIniSwitch test shows the order matters. The text
    // "(failed)" stands for a refused start, so it can be compared like any title.
    if (!prepareConfiguration(
            c, state, world.appFolder + "zel", { "-ini=" + world.iniPath, "-urlini=" + url }))
        return "(failed)";
    return c.Browser.Title;
}

std::vector<std::string> filesIn(const std::string &folder)
{
    // Sorted so the result can be compared with the tests' expected lists whatever order the
    // directory yields.
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UrlIni, AFileAddressReplacesTheIniBeforeItIsRead)
{
    ConfigWorld world;
    world.writeIni(kOriginalIni);
    const std::string source = world.dir.write("served/new.ini", kServedIni);
    // A file: source is copied over the INI before it is read, so both the title and the bytes on
    // disk come from the source.
    EXPECT_EQ(startWithDownload(world, "file://" + source), "Downloaded");
    EXPECT_EQ(test::readFile(world.iniPath), kServedIni);
}

TEST(UrlIni, BeforeAnIniSwitchNothingIsDownloaded)
{
    ConfigWorld world;
    world.writeIni(kOriginalIni);
    const std::string source = world.dir.write("served/new.ini", kServedIni);
    CZELConfiguration c = world.make();
    StartupState state;
    // Here -urlini comes before the -ini switch, and the title stays Original, so the address
    // given first did not replace this INI.
    ASSERT_TRUE(prepareConfiguration(c, state, world.appFolder + "zel",
        { "-urlini=file://" + source, "-ini=" + world.iniPath }));
    EXPECT_EQ(c.Browser.Title, "Original");
}

TEST(UrlIni, HttpDownloadsReplaceTheIniOnlyWhenComplete)
{
    LocalHttpServer server;
    struct Case {
        std::string path;
        std::string title;
    };
    // Only a complete 200 answer, either direct or reached through a redirect to http, replaces
    // the INI.
    const Case cases[] = {
        { "/ok.ini", "Downloaded" }, { "/moved.ini", "Downloaded" },
        { "/missing.ini", "Original" }, // 404
        { "/truncated.ini", "Original" }, // the connection ends early
        { "/empty.ini", "Original" }, // an empty INI would be the defaults
        { "/loop.ini", "Original" }, // too many redirects
        { "/to-file.ini", "Original" }, // redirects may not leave http and https
    };
    // Each case gets a fresh ConfigWorld so that files left by one case cannot change the next.
    // The single server answers all of them.
    for (const Case &k : cases) {
        ConfigWorld world;
        world.writeIni(kOriginalIni);
        EXPECT_EQ(startWithDownload(world, server.url(k.path)), k.title) << k.path;
        // No temporary download file is left beside the INI; a complete download is also kept
        // as the last good copy.
        std::vector<std::string> expected { "ZEL.ini" };
        if (k.title == "Downloaded")
            expected.push_back("ZEL.ini.last-good");
        EXPECT_EQ(filesIn(world.appFolder), expected) << k.path;
    }
}

// An address on 127.0.0.1 where nothing listens.
std::string unreachableUrl()
{
    // Binding to port 0 and then closing the socket yields a loopback port on which nothing in
    // this test listens, so a connection to it is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/ZEL.ini";
}

// Splits on LF only. A final LF adds no empty last line, and text without a final LF keeps its
// last piece. For example, "a\nb\n" gives {"a","b"} and "" gives {}.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(UrlIni, AFailedDownloadRunsWithTheLastGoodCopy)
{
    LocalHttpServer server;
    const std::string failures[] = { server.url("/missing.ini"), server.url("/error.ini"),
        server.url("/truncated.ini"), server.url("/empty.ini"), unreachableUrl() };
    for (const std::string &url : failures) {
        ConfigWorld world;
        world.writeIni(kOriginalIni);
        // The first, successful download creates the last good copy that each failure below falls
        // back on.
        ASSERT_EQ(startWithDownload(world, server.url("/ok.ini")), "Downloaded");
        EXPECT_EQ(test::readFile(lastGoodCopyPath(world.iniPath)), kServedIni);
        // Whatever happened to the local file since, the session gets what the server last
        // gave, with one line saying so.
        world.writeIni("[Browser]\nIniFileVersion=3.05\nTitle=Edited on the terminal\n");
        testing::internal::CaptureStderr();
        // Every failure, whether a 404, a 500, a cut body, an empty body or a refused connection,
        // still yields Downloaded. The last good copy is put back over the edited INI and is
        // itself left unchanged.
        EXPECT_EQ(startWithDownload(world, url), "Downloaded") << url;
        const std::vector<std::string> said = linesOf(testing::internal::GetCapturedStderr());
        ASSERT_EQ(said.size(), 1u) << url;
        EXPECT_NE(said[0].find("Could not download " + url), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("last good copy"), std::string::npos) << said[0];
        EXPECT_EQ(test::readFile(world.iniPath), kServedIni) << url;
        EXPECT_EQ(test::readFile(lastGoodCopyPath(world.iniPath)), kServedIni) << url;
    }
}

// An answer that is not a configuration (an error or log-in page with status 200, random bytes,
// another version) replaces nothing: neither the INI nor its last good copy, and the session
// runs with what the server last gave.
TEST(UrlIni, AnAnswerThatIsNoValidIniReplacesNothing)
{
    LocalHttpServer server;
    const std::pair<const char *, const char *> answers[] = {
        { "/page.ini", "does not state [Browser] IniFileVersion" },
        { "/random.ini", "does not state [Browser] IniFileVersion" },
        { "/other-version.ini", "states [Browser] IniFileVersion=3.04, not 3.05" },
    };
    for (const auto &[path, reason] : answers) {
        ConfigWorld world;
        world.writeIni(kOriginalIni);
        ASSERT_EQ(startWithDownload(world, server.url("/ok.ini")), "Downloaded");
        testing::internal::CaptureStderr();
        // An answer that arrives whole but fails the INI check counts like a failed download, and
        // the last good copy is used.
        EXPECT_EQ(startWithDownload(world, server.url(path)), "Downloaded") << path;
        const std::vector<std::string> said = linesOf(testing::internal::GetCapturedStderr());
        ASSERT_EQ(said.size(), 1u) << path;
        EXPECT_NE(said[0].find(std::string("the document is not usable: it ") + reason),
            std::string::npos)
            << said[0];
        EXPECT_EQ(test::readFile(world.iniPath), kServedIni) << path;
        EXPECT_EQ(test::readFile(lastGoodCopyPath(world.iniPath)), kServedIni) << path;
        EXPECT_EQ(
            filesIn(world.appFolder), (std::vector<std::string> { "ZEL.ini", "ZEL.ini.last-good" }))
            << path;
    }

    // Without a last good copy the local INI stays as it is.
    ConfigWorld world;
    world.writeIni(kOriginalIni);
    // With no last good copy, a bad answer leaves the local INI in use and creates no extra file.
    EXPECT_EQ(startWithDownload(world, server.url("/page.ini")), "Original");
    EXPECT_EQ(filesIn(world.appFolder), std::vector<std::string> { "ZEL.ini" });

    // A last good copy that is no configuration either (left by an older version) is not put
    // back over the INI.
    world.dir.write("app/ZEL.ini.last-good", "<html></html>");
    // A last good copy that fails the check is not put back over the INI, so Original is read.
    EXPECT_EQ(startWithDownload(world, server.url("/random.ini")), "Original");
    EXPECT_EQ(test::readFile(world.iniPath), kOriginalIni);
}

// The web copy of the URL list is checked the same way, as a list.
TEST(UrlIni, ADownloadedListMustBeAList)
{
    LocalHttpServer server;
    ConfigWorld world;
    const std::string target = world.dir.write("app/urls.txt", "-all\n");
    // listDocumentProblem is the check the answer must pass. A good list becomes both the target
    // and its last good copy.
    WebCopyResult r = refreshFromWeb(server.url("/list.txt"), target, listDocumentProblem);
    EXPECT_EQ(r.outcome, WebCopyOutcome::Downloaded) << r.warning;
    EXPECT_EQ(test::readFile(lastGoodCopyPath(target)), "+example.org\n-all\n");
    for (const char *path : { "/page.ini", "/random.ini", "/bad-list.txt" }) {
        testing::internal::CaptureStderr();
        r = refreshFromWeb(server.url(path), target, listDocumentProblem);
        // The captured warning is dropped so that it does not clutter the test output; only
        // r.warning is checked.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.outcome, WebCopyOutcome::LastGoodCopy) << path;
        EXPECT_NE(r.warning.find("not usable"), std::string::npos) << r.warning;
        EXPECT_EQ(test::readFile(target), "+example.org\n-all\n") << path;
        EXPECT_EQ(test::readFile(lastGoodCopyPath(target)), "+example.org\n-all\n") << path;
    }
}

TEST(UrlIni, WithoutALastGoodCopyAFailedDownloadKeepsTheLocalIni)
{
    LocalHttpServer server;
    ConfigWorld world;
    world.writeIni(kOriginalIni);
    testing::internal::CaptureStderr();
    const WebCopyResult result
        = refreshFromWeb(server.url("/truncated.ini"), world.iniPath, iniDocumentProblem);
    const std::vector<std::string> said = linesOf(testing::internal::GetCapturedStderr());
    EXPECT_EQ(result.outcome, WebCopyOutcome::LocalFile);
    EXPECT_EQ(said, std::vector<std::string> { result.warning });
    EXPECT_EQ(test::readFile(world.iniPath), kOriginalIni);
    EXPECT_EQ(filesIn(world.appFolder), std::vector<std::string> { "ZEL.ini" });
}

TEST(UrlIni, ADownloadKeepsTheModeOfTheFileItReplaces)
{
    LocalHttpServer server;
    ConfigWorld world;
    world.writeIni(kOriginalIni);
    // The INI is given mode 0640 before the download so the test can tell whether the replacement
    // keeps the same mode.
    std::filesystem::permissions(world.iniPath, std::filesystem::perms(0640));
    std::string error;
    ASSERT_TRUE(downloadToFile(server.url("/ok.ini"), world.iniPath, &error)) << error;
    EXPECT_EQ(std::filesystem::status(world.iniPath).permissions(), std::filesystem::perms(0640));
}

TEST(UrlIni, OtherSchemesAreRefused)
{
    ConfigWorld world;
    world.writeIni(kOriginalIni);
    std::string error;
    // An ftp address fails and sets error. A file address to a missing path also fails, and
    // neither attempt touches the INI.
    EXPECT_FALSE(downloadToFile("ftp://127.0.0.1/x.ini", world.iniPath, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(downloadToFile("file:///nonexistent/x.ini", world.iniPath, &error));
    EXPECT_EQ(test::readFile(world.iniPath), kOriginalIni);
}

TEST(UrlIni, AFailedDownloadOfAMissingIniEndsWithTheNotFoundMessage)
{
    ConfigWorld world;
    // With no INI present and a failed download, the start is refused and the app folder stays
    // empty.
    EXPECT_EQ(startWithDownload(world, "file:///nonexistent/x.ini"), "(failed)");
    EXPECT_TRUE(filesIn(world.appFolder).empty());
}

} // namespace
} // namespace zel
