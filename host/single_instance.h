// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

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

// Sends the paths to the instance listening at socketPath and waits, at most a few seconds, for
// it to confirm. False with error set when it cannot be reached, is another user's, or does
// not confirm.
bool forwardToRunningInstance(const QString& socketPath, const QStringList& paths, QString* error);

// The first instance's end: accepts forwards from processes of the same user only and
// announces each complete, well-formed one. A connection that breaks the format or the limits
// is dropped unread.
class InstanceServer : public QObject {
    Q_OBJECT

public:
    // Takes the claim's listening socket.
    explicit InstanceServer(InstanceClaim& claim, QObject* parent = nullptr);
    ~InstanceServer() override;

    bool isListening() const;

signals:
    void pathsReceived(const QStringList& paths);

private:
    void accept();
    void read(QLocalSocket* socket);

    QLocalServer* _server;
    QHash<QLocalSocket*, QByteArray> _buffers;
};

}  // namespace vesk::host
