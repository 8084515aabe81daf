// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace vesk::host {

// What a second launch forwards: at most this many paths of at most this many UTF-8 bytes.
inline constexpr int kMaxForwardPaths = 64;
inline constexpr int kMaxForwardPathBytes = 4096;

// The user's private folder for the instance lock and socket: $XDG_RUNTIME_DIR when it is one,
// else <temp>/vesk-studio-<uid>, created with mode 0700. A folder that is a symbolic link,
// belongs to someone else or is open to others is refused: path empty, error set.
struct InstanceFolder {
    QString path;
    QString error;
};
InstanceFolder instanceFolder();
// Creates the folder (0700) if needed and checks it as instanceFolder() does.
InstanceFolder privateFolder(const QString& path, bool create);

// The outcome of claiming the single instance in a folder. The first process holds the lock
// and a listening socket for life; later ones find the lock taken and forward to it.
class InstanceClaim {
public:
    enum class Role {
        First,  // this process is the instance; listenerDescriptor() accepts forwards
        Other,  // another instance runs; forward to socketPath()
        Alone,  // no single instance possible (error() says why): run on our own
    };

    static InstanceClaim claim(const InstanceFolder& folder);

    InstanceClaim(InstanceClaim&& other) noexcept;
    InstanceClaim& operator=(InstanceClaim&&) = delete;
    ~InstanceClaim();

    Role role() const { return _role; }
    const QString& socketPath() const { return _socketPath; }
    const QString& error() const { return _error; }
    // Hands the listening socket over; -1 after the first call or unless First.
    int takeListener();

private:
    InstanceClaim() = default;

    Role _role = Role::Alone;
    QString _socketPath;
    QString _error;
    int _lock = -1;
    int _listener = -1;
};

// The paths of a second launch's arguments, options skipped, made absolute against the folder
// it was started in; beyond the count and length limits they are dropped.
QStringList forwardablePaths(const QStringList& arguments, const QString& workingFolder);

enum class ForwardResult {
    Confirmed,
    // The instance is closing, quitting or already gone: ask again, or claim it once it has gone.
    TryAgain,
    // It is another user's, or it took the paths and did not confirm.
    Failed,
};

// Sends the paths to the instance listening at socketPath and waits, at most a few seconds, for
// its answer. Error set unless confirmed.
ForwardResult forwardToRunningInstance(const QString& socketPath, const QStringList& paths,
                                       QString* error);

struct LaunchResult {
    enum class Outcome {
        Forwarded,  // the running instance took the paths
        Failed,     // error says why
        Start,      // this process starts, with the claim
    };
    Outcome outcome = Outcome::Failed;
    std::optional<InstanceClaim> claim;
    QString error;
};

// Claims the single instance; while another one runs, forwards the paths to it. While that one
// is closing or quitting it asks again after each waitBeforeRetry (false: give up), and once the
// quitting one has gone this process takes its place.
LaunchResult claimOrForward(const InstanceFolder& folder, const QStringList& paths,
                            const std::function<bool()>& waitBeforeRetry);

// What the running instance does with a complete forward.
enum class Acceptance {
    Accept,
    Busy,    // a close is under way that the operator may still cancel: ask again later
    Refuse,  // it is quitting: the launch starts by itself once it has gone
};

// The first instance's end: accepts forwards from processes of the same user only and
// announces each complete, well-formed one that it accepts. A connection that breaks the format
// or the limits, or says nothing complete within the read deadline, is dropped unread; when too
// many are open at once the one open longest makes room for the newest.
class InstanceServer : public QObject {
    Q_OBJECT

public:
    // Takes the claim's listening socket.
    explicit InstanceServer(InstanceClaim& claim, QObject* parent = nullptr);
    ~InstanceServer() override;

    bool isListening() const;
    // Asked for each complete forward; without it every one is accepted.
    void setAcceptance(std::function<Acceptance()> acceptance);
    // For connections opened from now on.
    void setReadDeadline(std::chrono::milliseconds deadline);

signals:
    void pathsReceived(const QStringList& paths);

private:
    void accept();
    void read(QLocalSocket* socket);
    void drop(QLocalSocket* socket);
    void answer(QLocalSocket* socket, char byte);

    QLocalServer* _server;
    // In the order they were opened.
    QList<QLocalSocket*> _open;
    QHash<QLocalSocket*, QByteArray> _buffers;
    std::function<Acceptance()> _acceptance;
    std::chrono::milliseconds _readDeadline;
};

}  // namespace vesk::host
