// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// A print service of the test's own on loopback: an IPP printer (ippeveprinter, keeping each
// job's bytes in its spool folder) behind a private CUPS scheduler whose queues point at it.
// Clients reach the scheduler with CUPS_SERVER set to server(). ippeveprinter insists on a
// DNS-SD client, so a private message bus stands in for the system's; nothing is advertised.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace vesk::test {

class LoopbackPrintService {
public:
    // One queue of the scheduler: its name, the make and model its driver reports, its
    // description and location, where its jobs go ("" for the IPP printer) and whether it
    // takes jobs.
    struct Queue {
        QString name;
        QString makeAndModel;
        QString info;
        QString location;
        QString deviceUri = {};
        bool accepting = true;
    };

    // A loopback port nothing listens on, held by a bound socket until it goes: test processes
    // run side by side, and none may be given the port before this one's daemon binds it. The
    // daemons bind with SO_REUSEADDR, which a bound socket that does not listen lets through.
    class ReservedPort {
    public:
        ReservedPort() : _fd(::socket(AF_INET, SOCK_STREAM, 0)) {
            const int reuse = 1;
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (_fd >= 0 &&
                ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0 &&
                ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
                _port = ntohs(address.sin_port);
            }
        }
        ReservedPort(const ReservedPort&) = delete;
        ReservedPort& operator=(const ReservedPort&) = delete;
        ~ReservedPort() {
            if (_fd >= 0) {
                ::close(_fd);
            }
        }
        // 0 when no port could be had.
        int port() const { return _port; }

    private:
        int _fd;
        int _port = 0;
    };

    LoopbackPrintService() = default;
    LoopbackPrintService(const LoopbackPrintService&) = delete;
    LoopbackPrintService& operator=(const LoopbackPrintService&) = delete;
    ~LoopbackPrintService() { stop(); }

    // "" once everything answers; otherwise why the service cannot run here. The first queue is
    // the scheduler's default.
    QString start(const QList<Queue>& queues) {
        for (const char* program : {"cupsd", "ippeveprinter", "dbus-daemon"}) {
            if (executable(program).isEmpty()) {
                return QStringLiteral("%1 is not installed").arg(program);
            }
        }
        if (!_folder.isValid()) {
            return "no temporary folder";
        }
        // Run as root, the scheduler runs its backends as another user, which must get through
        // this folder to the documents it spools below it.
        QFile::setPermissions(_folder.path(), QFile::permissions(_folder.path()) |
                                                  QFileDevice::ExeGroup | QFileDevice::ExeOther);
        QDir(_folder.path()).mkpath("spool");
        QDir(_folder.path()).mkpath("cups/ppd");
        for (const char* sub : {"requests", "cache", "state", "tmp", "log"}) {
            QDir(_folder.path()).mkpath(QString("cups/") + sub);
        }
        _ippPort = _ippPortHold.port();
        _cupsPort = _cupsPortHold.port();
        if (_ippPort == 0 || _cupsPort == 0) {
            return "no free port on loopback";
        }

        const QString bus = "unix:path=" + _folder.filePath("bus");
        _bus.setProgram(executable("dbus-daemon"));
        _bus.setArguments({"--session", "--nofork", "--nopidfile", "--address=" + bus});
        _bus.start();
        if (!_bus.waitForStarted() ||
            !QTest::qWaitFor([&] { return QFile::exists(_folder.filePath("bus")); }, 60000)) {
            return "the message bus did not start";
        }

        QProcessEnvironment printerEnvironment = QProcessEnvironment::systemEnvironment();
        printerEnvironment.insert("DBUS_SYSTEM_BUS_ADDRESS", bus);
        _printer.setProcessEnvironment(printerEnvironment);
        _printer.setProgram(executable("ippeveprinter"));
        _printer.setArguments({"-r", "off", "-k", "-p", QString::number(_ippPort), "-n",
                               "localhost", "-d", _folder.filePath("spool"), "-f",
                               "application/octet-stream,application/vnd.cups-raw", "-M", "Vesk",
                               "-m", "Film A3", "Vesk loopback printer"});
        _printer.setProcessChannelMode(QProcess::MergedChannels);
        _printer.start();
        if (!_printer.waitForStarted() || !answers(_ippPort)) {
            return "ippeveprinter did not answer: " + QString::fromUtf8(_printer.readAll());
        }

        writeScheduler(queues);
        _scheduler.setProgram(executable("cupsd"));
        _scheduler.setArguments({"-f", "-c", _folder.filePath("cups/cupsd.conf"), "-s",
                                 _folder.filePath("cups/cups-files.conf")});
        _scheduler.setProcessChannelMode(QProcess::MergedChannels);
        _scheduler.start();
        if (!_scheduler.waitForStarted() || !answers(_cupsPort)) {
            QFile log(_folder.filePath("cups/log/error_log"));
            log.open(QIODevice::ReadOnly);
            return "cupsd did not answer: " + QString::fromUtf8(_scheduler.readAll()) +
                   QString::fromUtf8(log.readAll().right(2000));
        }
        return {};
    }

    // The scheduler goes away; the printer stays.
    void stopScheduler() { end(_scheduler); }

    void stop() {
        end(_scheduler);
        end(_printer);
        end(_bus);
    }

    // For CUPS_SERVER.
    QByteArray server() const { return "127.0.0.1:" + QByteArray::number(_cupsPort); }
    QString printerUri() const {
        return QStringLiteral("ipp://localhost:%1/ipp/print").arg(_ippPort);
    }
    int ippPort() const { return _ippPort; }
    QString spoolFolder() const { return _folder.filePath("spool"); }
    // The documents of every job the scheduler took, as it keeps them, in job order.
    QList<QByteArray> jobDocuments() const {
        const QDir requests(_folder.filePath("cups/requests"));
        QList<QByteArray> documents;
        for (const QString& name : requests.entryList({"d*-001"}, QDir::Files, QDir::Name)) {
            QFile file(requests.filePath(name));
            documents.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
        return documents;
    }

private:
    static QString executable(const char* name) {
        return QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    }

    static bool answers(int port) {
        return QTest::qWaitFor(
            [&] {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                address.sin_port = htons(static_cast<uint16_t>(port));
                const bool connected =
                    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
                ::close(fd);
                return connected;
            },
            60000);
    }

    static void end(QProcess& process) {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }

    void write(const QString& relative, const QString& text) {
        QFile file(_folder.filePath(relative));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.toUtf8());
    }

    void writeScheduler(const QList<Queue>& queues) {
        const QString root = _folder.filePath("cups");
        write("cups/cupsd.conf", QStringLiteral("Listen 127.0.0.1:%1\n"
                                                "PreserveJobFiles Yes\n"
                                                "Browsing Off\n"
                                                "WebInterface No\n"
                                                "DefaultAuthType None\n"
                                                "<Location />\nOrder allow,deny\nAllow all\n"
                                                "</Location>\n")
                                     .arg(_cupsPort));
        QString files = QStringLiteral(
                            "ServerRoot %1\nRequestRoot %1/requests\nCacheDir %1/cache\n"
                            "StateDir %1/state\nTempDir %1/tmp\nAccessLog %1/log/access_log\n"
                            "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\n")
                            .arg(root);
        // A queue may send its jobs to a file (file:///dev/null, say).
        files += QStringLiteral("FileDevice Yes\n");
        // The scheduler refuses to run jobs as root; as anyone else it runs them as itself.
        if (::geteuid() != 0) {
            const QString user = qEnvironmentVariable("USER", "nobody");
            files += QStringLiteral("User %1\nGroup %2\n").arg(user, groupName());
        }
        write("cups/cups-files.conf", files);
        QString printers;
        bool first = true;
        for (const Queue& queue : queues) {
            const QString tag = first ? "DefaultPrinter" : "Printer";
            printers += QStringLiteral(
                            "<%1 %2>\nInfo %3\nLocation %4\nMakeModel %5\n"
                            "DeviceURI %6\nState Idle\nAccepting %7\nShared No\n"
                            "</%1>\n")
                            .arg(tag, queue.name, queue.info, queue.location, queue.makeAndModel,
                                 queue.deviceUri.isEmpty() ? printerUri() : queue.deviceUri,
                                 queue.accepting ? "Yes" : "No");
            // The make and model the scheduler reports come from the queue's description file.
            write("cups/ppd/" + queue.name + ".ppd",
                  QStringLiteral("*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n"
                                 "*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
                                 "*LanguageEncoding: ISOLatin1\n*PCFileName: \"TEST.PPD\"\n"
                                 "*Manufacturer: \"Test\"\n*Product: \"(%1)\"\n"
                                 "*ModelName: \"%1\"\n*ShortNickName: \"%1\"\n"
                                 "*NickName: \"%1\"\n*PSVersion: \"(3010.000) 0\"\n"
                                 "*LanguageLevel: \"3\"\n*ColorDevice: True\n"
                                 "*DefaultColorSpace: CMYK\n*FileSystem: False\n"
                                 "*Throughput: \"1\"\n*OpenUI *PageSize: PickOne\n"
                                 "*DefaultPageSize: A4\n*PageSize A4/A4: \"\"\n"
                                 "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n"
                                 "*ImageableArea A4: \"0 0 595 842\"\n"
                                 "*DefaultPaperDimension: A4\n*PaperDimension A4: \"595 842\"\n")
                      .arg(queue.makeAndModel));
            first = false;
        }
        write("cups/printers.conf", printers);
    }

    static QString groupName() {
        QProcess id;
        id.start("id", {"-gn"});
        id.waitForFinished(5000);
        return QString::fromUtf8(id.readAllStandardOutput()).trimmed();
    }

    // Named on its own: the default template follows the application's name, whose blank
    // (Vesk Studio) neither a D-Bus address nor the scheduler's configuration takes.
    QTemporaryDir _folder{QDir::tempPath() + QStringLiteral("/vesk-print-service-XXXXXX")};
    ReservedPort _ippPortHold;
    ReservedPort _cupsPortHold;
    int _ippPort = 0;
    int _cupsPort = 0;
    QProcess _bus;
    QProcess _printer;
    QProcess _scheduler;
};

}  // namespace vesk::test
