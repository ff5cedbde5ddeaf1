// The journeys' own X server keeps a client that connects just as its last
// client leaves: a window manager started right after the readiness check
// had its connection dropped while the server reset, and ended at once.
// And its key repeat is off for every client once a journey turned it off.
#include "ProgramFixture.h"

#include <sys/socket.h>
#include <sys/un.h>

namespace {

class DisplayServer : public ProgramTest {
protected:
    // Neither the journeys' server, window manager nor sample folder: the
    // test starts the server it looks at.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void SetUp() override {}
    void TearDown() override {}
};

// A connection to the display's server (its set-up not yet asked for).
int Connect(const std::string& display) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%s", display.substr(1).c_str());
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads so many bytes; false when the server closed the connection first.
bool ReadAll(int fd, unsigned char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t got = read(fd, data + done, size - done);
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// Asks for the connection's set-up (little-endian, protocol 11.0, no
// authorisation: the server asks for none) and reads the answer whole;
// true when the server took the connection.
bool Establish(int fd) {
    const unsigned char request[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (write(fd, request, sizeof request) != static_cast<ssize_t>(sizeof request)) return false;
    unsigned char head[8];
    if (!ReadAll(fd, head, sizeof head) || head[0] != 1) return false;
    std::vector<unsigned char> rest(4 * (head[6] | head[7] << 8));
    return ReadAll(fd, rest.data(), rest.size());
}

// A request and its reply (GetInputFocus): the server has read all that
// reached it before.
bool RoundTrip(int fd) {
    const unsigned char request[4] = {43, 0, 1, 0};
    unsigned char reply[32];
    return write(fd, request, sizeof request) == static_cast<ssize_t>(sizeof request) &&
           ReadAll(fd, reply, sizeof reply) && reply[0] == 1;
}

TEST_F(DisplayServer, KeepsAClientThatConnectsAsTheLastOneLeaves) {
    const Server server = StartServer(getpid());
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    const int last = Connect(server.display);
    ASSERT_GE(last, 0);
    ASSERT_TRUE(Establish(last));
    // The next client connects while the last one is still there, and the
    // server has taken its connection once the last one's request is
    // answered; the last one then leaves before the next one's set-up.
    const int next = Connect(server.display);
    ASSERT_GE(next, 0);
    EXPECT_TRUE(RoundTrip(last));
    close(last);
    EXPECT_TRUE(Establish(next)) << "the server on " << server.display << " dropped the connection";
    close(next);
    StopServer(server);
}

// The keyboard's repeat as another client reads it (GetKeyboardControl):
// 1 on, 0 off, -1 no answer.
int KeyRepeat(int fd) {
    const unsigned char request[4] = {103, 0, 1, 0};
    unsigned char reply[52];
    if (write(fd, request, sizeof request) != static_cast<ssize_t>(sizeof request) ||
        !ReadAll(fd, reply, sizeof reply) || reply[0] != 1)
        return -1;
    return reply[1];
}

TEST_F(DisplayServer, AJourneysDisplayRepeatsNoHeldKey) {
    const Server server = StartServer(getpid());
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    const int other = Connect(server.display);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(Establish(other));
    EXPECT_EQ(KeyRepeat(other), 1) << "a server starts with key repeat on";
    const std::string before = Env("DISPLAY");
    setenv("DISPLAY", server.display.c_str(), 1);
    EXPECT_TRUE(DisplayWindows().RepeatNoKeys());
    if (before.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", before.c_str(), 1);
    EXPECT_EQ(KeyRepeat(other), 0);
    close(other);
    StopServer(server);
}

} // namespace
