// A datagram socket that a test binds, to read back what a program sends to a service manager or
// a journal.
#pragma once

#include <string>
#include <vector>

class DatagramListener {
  public:
    // Binds `address`: a path, or "@name" for an abstract socket. Fails the test when it cannot.
    explicit DatagramListener(std::string address);
    ~DatagramListener();
    DatagramListener(const DatagramListener&) = delete;
    DatagramListener& operator=(const DatagramListener&) = delete;

    const std::string& address() const { return address_; }
    // Every datagram received so far, oldest first, without waiting.
    std::vector<std::string> Drain();

  private:
    std::string address_;
    int fd_ = -1;
};
