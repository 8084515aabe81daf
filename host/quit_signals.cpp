// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/quit_signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace vesk::host {

namespace {

constexpr std::array kSignals = {SIGTERM, SIGINT, SIGHUP};

// At file scope because a signal handler receives no object. The first is the read end, the second
// the write end; -1 means there is no pipe.
int pipeFds[2] = {-1, -1};
struct sigaction previous[kSignals.size()];

void onSignal(int signalNumber) {
    // The handler may interrupt code that is about to look at errno, so write must not leave its
    // own value there.
    const int saved = errno;
    const char byte = static_cast<char>(signalNumber);
    // Non-blocking: if the pipe is full, enough requests are waiting already.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    Q_ASSERT(pipeFds[0] < 0);
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Quit signals are not handled: no pipe");
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    _notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &QuitSignals::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can be restarted go on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    // Handlers are installed last, when the pipe they write to exists.
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &action, &previous[i]);
    }
}

QuitSignals::~QuitSignals() {
    if (pipeFds[0] < 0) {
        return;
    }
    // The old handlers return before the pipe closes, so onSignal cannot write to a closed
    // descriptor.
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &previous[i], nullptr);
    }
    delete _notifier;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void QuitSignals::drain() {
    // Signals that came together are one request.
    char bytes[16];
    int first = 0;
    ssize_t n;
    // Reads until the non-blocking pipe is empty. SIGTERM followed by SIGINT leaves 15 and 2, and
    // one request with 15 goes out.
    while ((n = ::read(pipeFds[0], bytes, sizeof bytes)) > 0) {
        first = first ? first : bytes[0];
    }
    if (first) {
        emit quitRequested(first);
    }
}

}  // namespace vesk::host
