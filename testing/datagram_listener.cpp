#include "testing/datagram_listener.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

DatagramListener::DatagramListener(std::string address) : address_(std::move(address)) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    EXPECT_LT(address_.size(), sizeof where.sun_path);
    std::memcpy(where.sun_path, address_.data(), address_.size());
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address_.size());
    if (address_[0] == '@') {
        where.sun_path[0] = '\0';
    } else {
        ++length;
        unlink(address_.c_str());
    }
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&where), length), 0)
        << std::strerror(errno);
    // Room for the largest datagram a test sends.
    int room = 1 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
}

DatagramListener::~DatagramListener() {
    if (fd_ >= 0) {
        close(fd_);
    }
    if (!address_.empty() && address_[0] != '@') {
        unlink(address_.c_str());
    }
}

std::vector<std::string> DatagramListener::Drain() {
    std::vector<std::string> received;
    std::string buffer(1 << 20, '\0');
    for (;;) {
        const ssize_t got = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got < 0) {
            break;
        }
        received.emplace_back(buffer.data(), static_cast<std::size_t>(got));
    }
    return received;
}
