// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The test print service's ports: test processes run side by side, each starting services.
#include "loopback_print_service.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// errno of binding a socket to the loopback port, as another process would: 0 when it could.
int bindError(int port, bool reuseAddress) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int reuse = reuseAddress ? 1 : 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const int error =
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// Between handing out a port and the daemon binding it, another process asking the system for a
// free port must not be given the same one; the daemons themselves bind with SO_REUSEADDR.
TEST(LoopbackPrintServiceTest, AHandedOutPortStaysTakenUntilItsDaemonBindsIt) {
    const vesk::test::LoopbackPrintService::ReservedPort reserved;
    const int port = reserved.port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(bindError(port, false), EADDRINUSE);
    EXPECT_EQ(bindError(port, true), 0);
}

}  // namespace
