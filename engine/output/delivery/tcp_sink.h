// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "output/delivery/output_sink.h"

struct addrinfo;

namespace vesk::engine::output {

// A raw TCP connection, made by connect(); refused at once without a host or a valid port.
std::unique_ptr<OutputSink> openTcp(const std::string& host, int port,
                                    std::shared_ptr<const std::atomic<bool>> cancelled);

// Looks up a host name as getaddrinfo() does, with its answer codes; what it finds is freed with
// freeaddrinfo(). Such a lookup cannot be cancelled.
using Resolver = std::function<int(const char* host, const char* service, const addrinfo* hints,
                                   addrinfo** found)>;
// Raw TCP printers' names are looked up with `resolver` from now on, with getaddrinfo() when it
// is empty: a test's stand-in for a name server.
void setResolver(Resolver resolver);

}  // namespace vesk::engine::output
