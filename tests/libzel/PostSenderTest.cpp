// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "../ScopedEnv.h"
#include "libzel/PostSender.h"

namespace zel::hooks {
namespace {

TEST(BusFolder, RuntimeFolderOrTmpByUser)
{
    // Without a usable XDG_RUNTIME_DIR, the folder falls back to /tmp with the numeric user id.
    const std::string fallback = "/tmp/zel-" + std::to_string(::getuid());
    struct Case {
        const char *runtime;
        std::string folder;
    } cases[] = {
        { "/run/user/1000", "/run/user/1000/zel" },
        { "", fallback },
        { nullptr, fallback },
    };
    // An empty runtime value is treated like an unset one. With nullptr, ScopedEnv leaves the
    // variable unset for the loop body.
    for (const Case &c : cases) {
        test::ScopedEnv env("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(busFolder(), c.folder) << (c.runtime ? c.runtime : "(unset)");
    }
}

class TempFolder {
public:
    // mkdtemp creates a new folder with a unique name. The destructor deletes it and all its
    // contents through the shell.
    TempFolder()
    {
        char pattern[] = "/tmp/libzel-sender-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempFolder() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

TEST(BusFolder, OnlyAFolderOfThisUserWithoutGroupOrOtherBits)
{
    TempFolder temp;
    const std::string good = temp.path() + "/good";
    ASSERT_EQ(::mkdir(good.c_str(), 0700), 0);
    // Only a real folder owned by this user with mode 0700 passes.
    EXPECT_TRUE(isPrivateFolder(good));

    struct Case {
        const char *name;
        mode_t mode;
    } modes[] = { { "group", 0750 }, { "other", 0701 }, { "group-write", 0720 } };
    for (const Case &c : modes) {
        const std::string path = temp.path() + "/" + c.name;
        // mkdir's mode is reduced by the umask, so chmod sets the exact bits under test.
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        EXPECT_FALSE(isPrivateFolder(path)) << c.name;
    }
    const std::string link = temp.path() + "/link";
    // A symlink is rejected even when it points to the good folder.
    ASSERT_EQ(::symlink(good.c_str(), link.c_str()), 0);
    EXPECT_FALSE(isPrivateFolder(link));
    const std::string file = temp.path() + "/file";
    ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    EXPECT_FALSE(isPrivateFolder(file));
    EXPECT_FALSE(isPrivateFolder(temp.path() + "/missing"));
    // Changing the owner needs root, so the foreign-owner case runs only then.
    if (::geteuid() == 0) {
        const std::string foreign = temp.path() + "/foreign";
        ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(isPrivateFolder(foreign));
    }
}

int bindEndpoint(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The address is zeroed and at most sun_path minus one bytes are copied, so the path stays
    // NUL-terminated.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(PostSender, OneDatagramPerMessageToTheWindowsEndpoint)
{
    TempFolder temp;
    const uint64_t window = (uint64_t(4242) << 20) | 3;
    // The handle in decimal: 4242 << 20 | 3.
    const int receiver = bindEndpoint(temp.path() + "/4448059395.post");
    ASSERT_GE(receiver, 0);
    PostSender sender;
    ASSERT_TRUE(sender.open(temp.path()));
    sender.post(window, 32878, 522, 33269);
    sender.post(window, 32878, 0xFFFFFFFFFFFFFFFFull, -2);

    const unsigned char first[32] = { 'Z', 'E', 'L', 'P', 1, 0, 0, 0, 0x6E, 0x80, 0, 0, 0, 0, 0, 0,
        0x0A, 0x02, 0, 0, 0, 0, 0, 0, 0xF5, 0x81, 0, 0, 0, 0, 0, 0 };
    unsigned char got[64];
    // Each post is exactly one 32-byte datagram. MSG_DONTWAIT makes a missing datagram fail the
    // check instead of blocking.
    ASSERT_EQ(::recv(receiver, got, sizeof got, MSG_DONTWAIT), 32);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(got), 32),
        std::string(reinterpret_cast<const char *>(first), 32));
    ASSERT_EQ(::recv(receiver, got, sizeof got, MSG_DONTWAIT), 32);
    // The all-ones value is expected as 0xFF in bytes 16 to 23. The -2 is expected from byte 24 on
    // as 0xFE and then 0xFF, lowest byte first.
    for (int i = 16; i < 32; ++i)
        EXPECT_EQ(got[i], i == 24 ? 0xFE : 0xFF) << "byte " << i;
    ::close(receiver);
}

TEST(PostSender, NeverWaitsForAReceiver)
{
    // A receiver that reads nothing fills up; one that is gone refuses. The sender goes on
    // either way (a hang here is the failure).
    TempFolder temp;
    const int receiver = bindEndpoint(temp.path() + "/1048577.post");
    ASSERT_GE(receiver, 0);
    PostSender sender;
    ASSERT_TRUE(sender.open(temp.path()));
    // 5000 unread datagrams fill the receiver, so a sender that waited would hang here.
    for (int i = 0; i < 5000; ++i)
        sender.post(1048577, 32878, 512, 33268);
    // No endpoint is bound for this handle.
    sender.post(1048578, 32878, 512, 33268);
    ::close(receiver);
    // The endpoint is closed, so this send is refused.
    sender.post(1048577, 32878, 512, 33268);
}

TEST(PostSender, RefusesAFolderTooLongForEndpointNames)
{
    PostSender sender;
    // A 91-character folder plus an endpoint name does not fit in sun_path, so open refuses it.
    // The 71-character folder fits.
    EXPECT_FALSE(sender.open("/" + std::string(90, 'x')));
    EXPECT_TRUE(sender.open("/" + std::string(70, 'x')));
}

} // namespace
} // namespace zel::hooks
