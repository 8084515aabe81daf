// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/single_instance.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

namespace vesk::host {

namespace {

// Four bytes without a terminating zero, so sizeof is also their length in the frame.
constexpr char kMagic[4] = {'V', 'S', 'K', 'F'};
// Each answer is a single byte and must not be zero, which the sending side uses for "no answer".
constexpr char kAck = 'K';
constexpr char kBusy = 'B';
constexpr char kQuitting = 'Q';
// The longest valid frame: the magic, a four-byte count and, for each path, a four-byte length and
// its bytes.
constexpr qsizetype kMaxFrameBytes =
    sizeof kMagic + 4 + qsizetype(kMaxForwardPaths) * (4 + kMaxForwardPathBytes);
// Forwards being read at once; a newer one makes room by dropping the oldest rather than
// being refused, so idle connections hold back nobody.
constexpr int kMaxOpenForwards = 8;
// Used for sending and for waiting on the answer. The send timeout is set in whole seconds, so
// this should stay a multiple of 1000.
constexpr int kForwardTimeoutMs = 5000;
// A launch sends its whole frame at once, so this is ample.
constexpr std::chrono::milliseconds kReadDeadline{2000};

// Closes its descriptor on every way out of a function, unless release has handed it on; -1 stands
// for none.
class Fd {
public:
    explicit Fd(int fd = -1) : _fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    int get() const { return _fd; }
    int release() { return std::exchange(_fd, -1); }

private:
    int _fd;
};

QString systemText(int errnum) {
    return QString::fromLocal8Bit(std::strerror(errnum));
}

// O_NOFOLLOW refuses a symbolic link in place of the lock file. O_CLOEXEC matters for the lock
// itself: flock belongs to the open file, so a program started from here would otherwise keep it
// held.
int openLockFile(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                  0600);
}

// A signal may interrupt the wait, which is not a failure. On a real one errno is left for the
// caller.
int lockFile(int fd, int operation) {
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

bool fillAddress(const QString& socketPath, sockaddr_un* address) {
    const QByteArray name = QFile::encodeName(socketPath);
    // Equal length is refused too, since the terminating zero needs a byte: with the 108 bytes
    // Linux has here, 107 is the longest name.
    if (name.size() >= static_cast<qsizetype>(sizeof address->sun_path)) {
        return false;
    }
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, name.constData(), static_cast<size_t>(name.size()));
    return true;
}

// The kernel supplies these credentials, not the peer. If they cannot be read, the peer counts as
// another user.
bool peerIsThisUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::geteuid();
}

void appendSize(QByteArray& out, quint32 size) {
    const quint32 little = qToLittleEndian(size);
    out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// For the single path "/a" the frame is 14 bytes: 4 of magic, the count 1 in 4, the length 2 in 4,
// and the 2 bytes of the path. Sizes are little-endian.
QByteArray encodeForward(const QStringList& paths) {
    QByteArray frame(kMagic, sizeof kMagic);
    appendSize(frame, static_cast<quint32>(paths.size()));
    for (const QString& path : paths) {
        const QByteArray utf8 = path.toUtf8();
        appendSize(frame, static_cast<quint32>(utf8.size()));
        frame.append(utf8);
    }
    return frame;
}

// Incomplete may still become a valid frame with more bytes; Malformed cannot, whatever follows.
enum class Parsed { Incomplete, Complete, Malformed };

// Parses from the start on every call, so the caller just keeps appending to its buffer. The
// output list is written only for a complete frame.
Parsed parseForward(const QByteArray& frame, QStringList* paths) {
    qsizetype at = 0;
    const auto size = [&](quint32* value) {
        if (frame.size() - at < 4) {
            return false;
        }
        std::memcpy(value, frame.constData() + at, 4);
        *value = qFromLittleEndian(*value);
        at += 4;
        return true;
    };
    // Compares as much of the magic as has arrived: "VS" is incomplete, while "VX" is malformed at
    // once.
    const qsizetype magic = qMin<qsizetype>(frame.size(), sizeof kMagic);
    if (std::memcmp(frame.constData(), kMagic, static_cast<size_t>(magic)) != 0) {
        return Parsed::Malformed;
    }
    at = magic;
    quint32 count = 0;
    if (magic < qsizetype(sizeof kMagic) || !size(&count)) {
        return Parsed::Incomplete;
    }
    // Limits are tested as soon as a number is read, so an impossible count or length is refused
    // without waiting for the data it announces.
    if (count > quint32(kMaxForwardPaths)) {
        return Parsed::Malformed;
    }
    QStringList decoded;
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        if (!size(&length)) {
            return Parsed::Incomplete;
        }
        if (length > quint32(kMaxForwardPathBytes)) {
            return Parsed::Malformed;
        }
        if (frame.size() - at < qsizetype(length)) {
            return Parsed::Incomplete;
        }
        decoded.append(QString::fromUtf8(frame.constData() + at, length));
        at += length;
    }
    // A connection carries one frame, so bytes after the last path make it malformed.
    if (at != frame.size()) {
        return Parsed::Malformed;
    }
    *paths = decoded;
    return Parsed::Complete;
}

}  // namespace

// Returns either the path or the reason it was refused. A folder that already exists goes through
// the same checks as one just made.
InstanceFolder privateFolder(const QString& path, bool create) {
    const QByteArray name = QFile::encodeName(path);
    if (create && ::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        return {{}, QStringLiteral("cannot create %1: %2").arg(path, systemText(errno))};
    }
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a folder is refused as not being one.
    if (::lstat(name.constData(), &st) != 0) {
        return {{}, QStringLiteral("cannot examine %1: %2").arg(path, systemText(errno))};
    }
    if (!S_ISDIR(st.st_mode)) {
        return {{}, QStringLiteral("%1 is not a folder").arg(path)};
    }
    if (st.st_uid != ::geteuid()) {
        return {{}, QStringLiteral("%1 belongs to another user").arg(path)};
    }
    // The mask covers all rights of the group and of others: 0700 passes, 0750 does not.
    if ((st.st_mode & 077) != 0) {
        return {{}, QStringLiteral("%1 is open to other users").arg(path)};
    }
    return {path, {}};
}

// Launches find each other only through the locks and socket in this folder, so they must arrive
// at the same one. The runtime folder is used if it passes the checks; otherwise it is a folder in
// the temporary one, named by user id.
InstanceFolder instanceFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/'))) {
        InstanceFolder folder = privateFolder(runtime, false);
        if (!folder.path.isEmpty()) {
            return folder;
        }
    }
    return privateFolder(QDir::tempPath() + QStringLiteral("/vesk-studio-%1").arg(::geteuid()),
                         true);
}

// Decides by file locks, not by whether a socket exists. The result is First with a lock and a
// listening socket, Other when the instance lock is taken, or an error with the role left at its
// initial value.
InstanceClaim InstanceClaim::claim(const InstanceFolder& instanceFolder) {
    InstanceClaim result;
    const QString& folder = instanceFolder.path;
    if (folder.isEmpty()) {
        result._error = instanceFolder.error;
        return result;
    }
    result._socketPath = folder + QStringLiteral("/vesk-studio.socket");
    sockaddr_un address{};
    if (!fillAddress(result._socketPath, &address)) {
        result._error = QStringLiteral("%1 is too long for a socket").arg(result._socketPath);
        return result;
    }

    // Held from taking the lock until the socket listens, so that a later launch never finds
    // the lock taken with nobody listening yet.
    const Fd startup(openLockFile(folder + QStringLiteral("/vesk-studio.startup.lock")));
    // Waits here while another launch is between its lock and its socket. The lock is let go when
    // startup is closed on return.
    if (startup.get() < 0 || lockFile(startup.get(), LOCK_EX) != 0) {
        result._error = QStringLiteral("cannot take the start-up lock: %1").arg(systemText(errno));
        return result;
    }
    Fd lock(openLockFile(folder + QStringLiteral("/vesk-studio.lock")));
    if (lock.get() < 0) {
        result._error = QStringLiteral("cannot open the instance lock: %1").arg(systemText(errno));
        return result;
    }
    // Does not wait: a lock held elsewhere means an instance is running, and any other failure is
    // an error.
    if (lockFile(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            result._role = Role::Other;
        } else {
            result._error =
                QStringLiteral("cannot take the instance lock: %1").arg(systemText(errno));
        }
        return result;
    }

    // A socket left by an instance that crashed; the lock says nobody uses it.
    ::unlink(address.sun_path);
    // bind creates the socket file and chmod narrows it before listen, so nobody can connect while
    // it still has wider rights. If a step fails, both descriptors close and the instance lock is
    // free again.
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0 ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, 0600) != 0 || ::listen(listener.get(), 16) != 0) {
        result._error =
            QStringLiteral("cannot listen at %1: %2").arg(result._socketPath, systemText(errno));
        return result;
    }
    result._role = Role::First;
    // Both descriptors now belong to the result; without release they would close on return and
    // give up the lock.
    result._lock = lock.release();
    result._listener = listener.release();
    return result;
}

// The source is left with -1 in both places, so its destructor closes nothing.
InstanceClaim::InstanceClaim(InstanceClaim&& other) noexcept
    : _role(other._role)
    , _socketPath(std::move(other._socketPath))
    , _error(std::move(other._error))
    , _lock(std::exchange(other._lock, -1))
    , _listener(std::exchange(other._listener, -1)) {}

// The listener closes before the lock is let go, so whoever gets the lock next does not compete
// with a socket that still listens.
InstanceClaim::~InstanceClaim() {
    if (_listener >= 0) {
        ::close(_listener);
    }
    if (_lock >= 0) {
        ::close(_lock);
    }
}

// The caller must close the descriptor from now on. The lock stays with the claim, which therefore
// has to live as long as the instance.
int InstanceClaim::takeListener() {
    return std::exchange(_listener, -1);
}

// Relative names are resolved here, against the launch's own folder, because the receiving process
// may have another: "../b" from "/w/a" becomes "/w/b".
QStringList forwardablePaths(const QStringList& arguments, const QString& workingFolder) {
    const QDir base(workingFolder);
    QStringList paths;
    for (const QString& argument : arguments) {
        // Anything starting with a dash is taken as an option; a file named that way can be given
        // as "./-name".
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) {
            continue;
        }
        const QString absolute = QDir::cleanPath(base.absoluteFilePath(argument));
        // Counted in UTF-8 bytes, as in the frame, so that what passes here also passes
        // parseForward. A path that is too long is skipped, but once the list is full the rest is
        // dropped.
        if (absolute.toUtf8().size() > kMaxForwardPathBytes) {
            continue;
        }
        if (paths.size() == kMaxForwardPaths) {
            break;
        }
        paths.append(absolute);
    }
    return paths;
}

// Sends one frame and waits for one byte. An empty list is sent as well, as a frame with count 0,
// and can be confirmed like any other.
ForwardResult forwardToRunningInstance(const QString& socketPath, const QStringList& paths,
                                       QString* error) {
    // Fills in the reason for every result but Confirmed, which returns directly and leaves the
    // text alone.
    const auto answer = [&](ForwardResult result, const QString& why) {
        if (error) {
            *error = why;
        }
        return result;
    };
    // These errors mean that the other side is closing or has closed, so a new claim may succeed;
    // others are final.
    const auto gone = [](int errnum) {
        return errnum == ECONNREFUSED || errnum == ENOENT || errnum == ECONNRESET ||
               errnum == EPIPE;
    };
    sockaddr_un address{};
    if (!fillAddress(socketPath, &address) || paths.size() > kMaxForwardPaths) {
        return answer(ForwardResult::Failed,
                      QStringLiteral("nothing can be sent to %1").arg(socketPath));
    }
    const Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0 ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int errnum = errno;
        // Between closing its socket and letting go of the lock a quitting instance is unreachable.
        return answer(
            gone(errnum) ? ForwardResult::TryAgain : ForwardResult::Failed,
            QStringLiteral("cannot reach the running instance: %1").arg(systemText(errnum)));
    }
    // Tested before sending, so the paths are not shown to another user's process.
    if (!peerIsThisUser(socket.get())) {
        return answer(ForwardResult::Failed,
                      QStringLiteral("the running instance belongs to another user"));
    }
    // Limits how long send may block on an instance that has stopped reading. A timeout is not
    // among the errors of gone, so it ends as Failed.
    const timeval timeout{kForwardTimeoutMs / 1000, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const QByteArray frame = encodeForward(paths);
    // send may take only part of the frame. MSG_NOSIGNAL turns a closed connection into EPIPE
    // instead of a SIGPIPE that would end this process.
    for (qsizetype sent = 0; sent < frame.size();) {
        const ssize_t n = ::send(socket.get(), frame.constData() + sent,
                                 static_cast<size_t>(frame.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int errnum = errno;
            return answer(
                gone(errnum) ? ForwardResult::TryAgain : ForwardResult::Failed,
                QStringLiteral("cannot send to the running instance: %1").arg(systemText(errnum)));
        }
        sent += n;
    }
    pollfd wait{socket.get(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&wait, 1, kForwardTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    // No answer in time is final, not a reason to retry: the instance is there but does not
    // respond.
    if (ready != 1) {
        return answer(ForwardResult::Failed,
                      QStringLiteral("the running instance did not confirm"));
    }
    char byte = 0;
    // A closed connection reads no byte and so gives 0, which ends in the default case.
    switch (::read(socket.get(), &byte, 1) == 1 ? byte : 0) {
        case kAck:
            return ForwardResult::Confirmed;
        case kBusy:
            return answer(ForwardResult::TryAgain,
                          QStringLiteral("the running instance is still closing its project"));
        case kQuitting:
            return answer(ForwardResult::TryAgain,
                          QStringLiteral("the running instance is quitting"));
        default:
            // Dropped unanswered: it went away, or made room for newer connections.
            return answer(ForwardResult::TryAgain,
                          QStringLiteral("the running instance hung up without an answer"));
    }
}

// Each round claims afresh, because the running instance may have quit since the last one; then
// this process gets the lock and starts instead of forwarding.
LaunchResult claimOrForward(const InstanceFolder& folder, const QStringList& paths,
                            const std::function<bool()>& waitBeforeRetry) {
    LaunchResult result;
    for (;;) {
        InstanceClaim claim = InstanceClaim::claim(folder);
        // A claim that failed with an error also starts the program; only a lock held by another
        // instance leads to forwarding.
        if (claim.role() != InstanceClaim::Role::Other) {
            result.outcome = LaunchResult::Outcome::Start;
            result.claim.emplace(std::move(claim));
            return result;
        }
        switch (forwardToRunningInstance(claim.socketPath(), paths, &result.error)) {
            case ForwardResult::Confirmed:
                result.outcome = LaunchResult::Outcome::Forwarded;
                // Earlier rounds may have left the reason for a retry here.
                result.error.clear();
                return result;
            case ForwardResult::Failed:
                return result;
            case ForwardResult::TryAgain:
                break;
        }
        // The caller decides how long to go on. When it answers false, the last reason stays in
        // the error.
        if (!waitBeforeRetry()) {
            return result;
        }
    }
}

InstanceServer::InstanceServer(InstanceClaim& claim, QObject* parent)
    : QObject(parent), _server(new QLocalServer(this)), _readDeadline(kReadDeadline) {
    connect(_server, &QLocalServer::newConnection, this, &InstanceServer::accept);
    const int listener = claim.takeListener();
    // The claim has given the descriptor up, so if the server does not take it, it has to be
    // closed here. A claim without a listener leaves a server that does not listen.
    if (listener >= 0 && !_server->listen(listener)) {
        ::close(listener);
    }
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::isListening() const {
    return _server->isListening();
}

// Asked once for each complete frame; with no function set, every frame is accepted.
void InstanceServer::setAcceptance(std::function<Acceptance()> acceptance) {
    _acceptance = std::move(acceptance);
}

// Applies to connections accepted from now on; timers already running keep their time.
void InstanceServer::setReadDeadline(std::chrono::milliseconds deadline) {
    _readDeadline = deadline;
}

void InstanceServer::accept() {
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        if (!peerIsThisUser(int(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Sockets are kept in order of arrival, so the first is the oldest. With eight open, a
        // ninth drops it, and its sender sees a hang-up and tries again.
        if (_open.size() >= kMaxOpenForwards) {
            drop(_open.first());
        }
        // A socket that is still being read is in both _open and _buffers; every place that ends
        // the reading removes it from both.
        _open.append(socket);
        _buffers.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            _buffers.remove(socket);
            _open.removeOne(socket);
            socket->deleteLater();
        });
        // The timer is bound to the socket and goes with it. A socket that has been answered is no
        // longer in _buffers, so the deadline leaves it alone.
        QTimer::singleShot(_readDeadline, socket, [this, socket] {
            if (_buffers.contains(socket)) {
                drop(socket);
            }
        });
        // Data may have arrived before readyRead was connected, and no further signal would
        // announce it.
        read(socket);
    }
}

void InstanceServer::drop(QLocalSocket* socket) {
    _buffers.remove(socket);
    _open.removeOne(socket);
    // Disconnected before aborting, since abort emits disconnected and the handler from accept
    // would run the same clean-up again.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void InstanceServer::read(QLocalSocket* socket) {
    const auto buffer = _buffers.find(socket);
    if (buffer == _buffers.end()) {
        return;
    }
    // Reads at most one byte past the longest frame. That byte is enough to see that the frame is
    // too long, and it keeps the buffer bounded.
    buffer->append(socket->read(kMaxFrameBytes + 1 - buffer->size()));
    QStringList paths;
    const Parsed parsed = parseForward(*buffer, &paths);
    if (parsed == Parsed::Incomplete && buffer->size() <= kMaxFrameBytes) {
        return;
    }
    if (parsed != Parsed::Complete) {
        drop(socket);
        return;
    }
    // Taken out before the answer, so neither the deadline nor a newer connection can drop the
    // socket while its answer is on the way. The paths are already decoded into their own list.
    _buffers.erase(buffer);
    _open.removeOne(socket);
    socket->disconnect(this);
    switch (_acceptance ? _acceptance() : Acceptance::Accept) {
        case Acceptance::Accept:
            // The answer goes out before the signal, so the launch does not wait for whatever the
            // receivers do with the paths.
            answer(socket, kAck);
            emit pathsReceived(paths);
            return;
        case Acceptance::Busy:
            answer(socket, kBusy);
            return;
        case Acceptance::Refuse:
            answer(socket, kQuitting);
            return;
    }
}

void InstanceServer::answer(QLocalSocket* socket, char byte) {
    // read has removed the handlers from accept, so deletion is arranged anew, and before
    // disconnecting, which may emit the signal at once.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(&byte, 1);
    // Out at once: the answer is what lets the other process go on.
    socket->flush();
    socket->disconnectFromServer();
}

}  // namespace vesk::host
