// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <memory>

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "host/single_instance.h"

namespace vesk::channel {
class MethodChannel;
struct MethodCall;
class MethodReply;
}  // namespace vesk::channel

namespace vesk::host {

class FileAccessSystem;
class ProjectFileAccess;

// The host's side of "veskstudio/project_open": answers the user interface's calls, owns the
// two stores of remembered files, queues the projects it is asked to open until the user
// interface is ready, and turns every request to quit into a question to the user interface.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // The stores live in userRoot and are created when first needed.
    explicit AppDelegate(QString userRoot, FileAccessSystem& system, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Installs the call handler on the host's end of the project channel.
    void attachProjectOpenChannel(channel::MethodChannel* channel);

    // Projects to open, from a second launch. Only absolute paths with the extension
    // ".veskstudio" (in any case) are kept; once the user interface is ready they go to it in
    // arrival order, each as its own "openProject", without waiting for answers.
    void openDocuments(const QStringList& paths);

    // A request to quit (a signal, Ctrl+Q, the window's close button). Emits quitApproved when
    // the application may end now; otherwise asks the user interface with "requestExit", once
    // until it answers, and waits for its "terminate".
    void requestQuit();

    // The application is about to end: ends access to every remembered file.
    void willTerminate();

    // What a later launch's projects get: taken, held off while the user interface runs its
    // close sequence (it opens nothing meanwhile), or refused once this instance is ending.
    Acceptance forwardAcceptance() const;

signals:
    // Bring the window to the front: the user interface is about to ask the operator.
    void activationRequested();
    void quitApproved();

private:
    void handleCall(const channel::MethodCall& call, const channel::MethodReply& reply);
    bool shouldTerminate();
    void flushPendingProjectPaths();
    ProjectFileAccess& projectFileAccess();
    ProjectFileAccess& iccFileAccess();

    QPointer<channel::MethodChannel> _projectOpenChannel;
    bool _projectChannelReady = false;
    QStringList _pendingProjectPaths;
    bool _terminationRequested = false;
    bool _terminationApproved = false;
    // Quit was granted, or the application ends by itself.
    bool _ending = false;
    std::unique_ptr<ProjectFileAccess> _projectFileAccess;
    std::unique_ptr<ProjectFileAccess> _iccFileAccess;
    QString _userRoot;
    FileAccessSystem& _system;
};

}  // namespace vesk::host
