// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/app_delegate.h"

#include <QFileInfo>

#include "channel/method_channel.h"
#include "host/project_file_access.h"

namespace vesk::host {

namespace {

// Connects opened files, remembered file access and quitting with the user interface at the other
// end of a method channel. Project paths wait in a list until the interface has sent "ready", then
// go out as "openProject". A quit is first put to the interface as "requestExit" and goes through
// when it calls "terminate"; the termination flags and _ending record how far that has come. The
// two file access stores are created on first use.
const QString kProjectFileAccessCode = QStringLiteral("project_file_access");
const QString kIccFileAccessCode = QStringLiteral("icc_file_access");

// Whether the file exists is the open flow's to find out and tell the operator.
bool isProjectFile(const QString& path) {
    // Only absolute paths pass, and the case of the extension does not matter: "/a/b.VeskStudio"
    // is taken, "b.veskstudio" is not.
    return path.startsWith(QLatin1Char('/')) &&
           QFileInfo(path).suffix().compare(QLatin1String("veskstudio"), Qt::CaseInsensitive) == 0;
}

// Runs a store operation and answers its result, or its failure under the code.
template <typename Operation>
void answerStoreCall(const channel::MethodReply& reply, const QString& code,
                     Operation&& operation) {
    // Store failures arrive as exceptions; they are answered here so that the caller gets a reply
    // either way, with the code telling project files from ICC files.
    try {
        reply.success(operation());
    } catch (const std::exception& error) {
        reply.error(code, QString::fromUtf8(error.what()));
    }
}

}  // namespace

AppDelegate::AppDelegate(QString userRoot, FileAccessSystem& system, QObject* parent)
    : QObject(parent), _userRoot(std::move(userRoot)), _system(system) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::attachProjectOpenChannel(channel::MethodChannel* channel) {
    // A null channel detaches the delegate: later paths are kept in the list until a channel is
    // attached again.
    _projectOpenChannel = channel;
    if (!channel) {
        return;
    }
    // The channel keeps the handler and may outlive the delegate. QPointer turns null when the
    // delegate is destroyed, which a captured `this` would not show.
    QPointer<AppDelegate> self(this);
    channel->setMethodCallHandler([self](const channel::MethodCall& call,
                                         const channel::MethodReply& reply) {
        if (self) {
            self->handleCall(call, reply);
            return;
        }
        // The delegate is gone: answer what can be answered without it.
        if (call.method == QLatin1String("ready") || call.method == QLatin1String("terminate")) {
            reply.success();
        } else if (call.method == QLatin1String("restoreIccFiles")) {
            reply.success(QVariantList());
        } else if (call.method == QLatin1String("rememberIccFile")) {
            reply.error(kIccFileAccessCode);
        } else if (call.method == QLatin1String("restoreProjectFile") ||
                   call.method == QLatin1String("rememberProjectFile")) {
            reply.error(kProjectFileAccessCode);
        } else {
            reply.notImplemented();
        }
    });
}

void AppDelegate::handleCall(const channel::MethodCall& call, const channel::MethodReply& reply) {
    const QString& method = call.method;
    // Checked apart from the conversion, because toString also turns other types, such as numbers,
    // into text that would pass for a path.
    const bool textArgument = call.arguments.typeId() == QMetaType::QString;
    const QString path = call.arguments.toString();
    if (method == QLatin1String("ready")) {
        // Access comes back before any path is sent, since the interface may open a path as soon
        // as it has it.
        projectFileAccess().restoreRememberedAccess();
        // Must be set before the flush, which returns at once while it is false.
        _projectChannelReady = true;
        flushPendingProjectPaths();
        reply.success();
    } else if (method == QLatin1String("restoreIccFiles")) {
        reply.success(iccFileAccess().restoreRememberedAccess());
    } else if (method == QLatin1String("rememberIccFile")) {
        if (!textArgument) {
            reply.error(kIccFileAccessCode);
            return;
        }
        answerStoreCall(reply, kIccFileAccessCode, [&] {
            iccFileAccess().remember(path);
            return QVariant();
        });
    } else if (method == QLatin1String("terminate")) {
        _terminationApproved = true;
        reply.success();
        // Queued, so the quit starts from the event loop after this handler has returned and the
        // reply is on its way. With the approval set above, shouldTerminate then agrees at once.
        QMetaObject::invokeMethod(this, &AppDelegate::requestQuit, Qt::QueuedConnection);
    } else if (method == QLatin1String("restoreProjectFile") ||
               method == QLatin1String("rememberProjectFile")) {
        if (!textArgument) {
            reply.error(kProjectFileAccessCode);
            return;
        }
        const bool restore = method == QLatin1String("restoreProjectFile");
        answerStoreCall(reply, kProjectFileAccessCode, [&] {
            if (restore) {
                // Both branches return a QVariant because a lambda has one return type;
                // remembering has no result, so its variant is empty.
                return QVariant(projectFileAccess().acquire(path, false));
            }
            projectFileAccess().remember(path);
            return QVariant();
        });
    } else {
        reply.notImplemented();
    }
}

void AppDelegate::openDocuments(const QStringList& paths) {
    for (const QString& path : paths) {
        // Other files are passed over silently; the remaining paths keep their order.
        if (isProjectFile(path)) {
            _pendingProjectPaths.append(path);
        }
    }
    flushPendingProjectPaths();
}

void AppDelegate::flushPendingProjectPaths() {
    // Returning here loses nothing: the paths stay in the list for the next flush. Once both
    // conditions hold, the list is emptied before the first path is sent, so a call arriving
    // meanwhile cannot send one twice.
    if (!_projectChannelReady || !_projectOpenChannel) {
        return;
    }
    // Not awaited: the user interface opens them one at a time itself, so one that never
    // answers holds back none of those behind it.
    for (const QString& path : std::exchange(_pendingProjectPaths, {})) {
        _projectOpenChannel->invokeMethod(QStringLiteral("openProject"), path);
    }
}

void AppDelegate::requestQuit() {
    if (shouldTerminate()) {
        _ending = true;
        emit quitApproved();
    }
}

Acceptance AppDelegate::forwardAcceptance() const {
    // Tested first, so an approved quit refuses even if a request is still marked as open. Busy
    // means that the interface has been asked and has not answered yet.
    if (_ending || _terminationApproved) {
        return Acceptance::Refuse;
    }
    return _terminationRequested ? Acceptance::Busy : Acceptance::Accept;
}

// True means quit now. False means the interface is being asked, and the quit comes later through
// "terminate" or the reply below.
bool AppDelegate::shouldTerminate() {
    if (_terminationApproved) {
        return true;
    }
    // No interface is there to be asked, so waiting for an answer would block the quit for good.
    if (!_projectChannelReady || !_projectOpenChannel) {
        return true;
    }
    // A second attempt while the question is open does not ask again.
    if (_terminationRequested) {
        return false;
    }
    _terminationRequested = true;
    emit activationRequested();
    QPointer<AppDelegate> self(this);
    _projectOpenChannel->invokeMethod(
        QStringLiteral("requestExit"), {}, [self](const channel::MethodResponse& response) {
            if (!self) {
                return;
            }
            // Cleared whatever the reply, so a quit the operator turned down can be tried again.
            // An ordinary reply approves nothing; approval comes with the "terminate" call.
            self->_terminationRequested = false;
            // Nobody is there to ask any more (a failed start-up took the screen away), so
            // nothing is left to save.
            if (response.kind == channel::MethodResponse::Kind::NotImplemented) {
                self->_terminationApproved = true;
                self->_ending = true;
                emit self->quitApproved();
            }
        });
    return false;
}

void AppDelegate::willTerminate() {
    // From here on forwardAcceptance refuses, even when the quit was never approved through the
    // interface.
    _ending = true;
    // Only the stores that exist: there is nothing to end in one never created.
    for (const auto& store : {_projectFileAccess.get(), _iccFileAccess.get()}) {
        if (store) {
            store->close();
        }
    }
}

ProjectFileAccess& AppDelegate::projectFileAccess() {
    // Created at the first request that needs it. Project and ICC files have separate lists on
    // disk, so neither store sees the other's entries.
    if (!_projectFileAccess) {
        _projectFileAccess = ProjectFileAccess::projectFiles(
            _userRoot + QStringLiteral("/project-file-bookmarks.plist"), _system);
    }
    return *_projectFileAccess;
}

ProjectFileAccess& AppDelegate::iccFileAccess() {
    if (!_iccFileAccess) {
        _iccFileAccess = ProjectFileAccess::iccProfiles(
            _userRoot + QStringLiteral("/icc-file-bookmarks.plist"), _system);
    }
    return *_iccFileAccess;
}

}  // namespace vesk::host
