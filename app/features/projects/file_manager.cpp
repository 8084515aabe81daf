// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/projects/file_manager.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include "features/projects/logic/file_system_error.h"

namespace vesk::projects {

namespace {

// Written to when ShowItems was tried and failed; a missing session bus leads to the folder
// without a log line.
Q_LOGGING_CATEGORY(lcFileManager, "vesk.projects.file_manager")

// A file manager that does not answer within this is taken as absent.
constexpr int kShowItemsTimeoutMs = 5000;

}  // namespace

QCoro::Task<void> DesktopFileManager::showFile(QString path) {
    // The file manager is another process with its own working directory, so a relative path would
    // mean nothing to it.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes a list of URIs and a startup id, left empty here. Full encoding turns "a
        // b" into "a%20b".
        call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)}
             << QString();
        // The watcher lives in the coroutine's frame, so it outlasts the wait below, which leaves
        // the event loop running.
        QDBusPendingCallWatcher watcher(bus.asyncCall(call, kShowItemsTimeoutMs));
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        const QDBusMessage reply = watcher.reply();
        // An error reply, a timeout included, falls through to opening the folder.
        if (reply.type() == QDBusMessage::ReplyMessage) {
            co_return;
        }
        qCInfo(lcFileManager).noquote()
            << "ShowItems failed, opening the folder:" << reply.errorName() << reply.errorMessage();
    }
    // Opens the containing folder without selecting the file: "/a/b.txt" gives "/a". If this fails
    // too, its error reaches the caller.
    auto open = openFolder(QFileInfo(absolute).absolutePath());
    co_await std::move(open);
}

QCoro::Task<void> DesktopFileManager::openFolder(QString path) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        throw FileSystemError(QStringLiteral("No application could open the folder"), path);
    }
    co_return;
}

// The path is copied into the coroutine, but the file manager is held by reference and must
// outlive the task. A link whose target is gone counts as missing, so its folder is opened.
QCoro::Task<void> revealInFolder(FileManager& fileManager, QString path) {
    const QFileInfo info(path);
    if (info.exists()) {
        auto show = fileManager.showFile(path);
        co_await std::move(show);
    } else {
        auto open = fileManager.openFolder(info.absolutePath());
        co_await std::move(open);
    }
}

}  // namespace vesk::projects
