// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// Points the startup log at a temporary folder for the life of a test and reads it back.

#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "diagnostics/startup_trace.h"

namespace vesk::test {

// Sets (or, with nullopt, unsets) environment variables and restores them when it goes.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
            apply(it->first, it->second);
        }
    }

    void set(const char* name, const std::optional<QByteArray>& value) {
        _saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                      ? std::optional<QByteArray>(qgetenv(name))
                                      : std::nullopt);
        apply(name, value);
    }

private:
    static void apply(const char* name, const std::optional<QByteArray>& value) {
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }

    std::vector<std::pair<const char*, std::optional<QByteArray>>> _saved;
};

// Also installs the startup trace as the trace sink, so the lower layers' events reach the log.
class TraceLog {
public:
    TraceLog() : _previousSink(core::setTraceSink(&_sink)) {
        _environment.set("XDG_STATE_HOME", _folder.path().toUtf8());
    }
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;
    ~TraceLog() { core::setTraceSink(_previousSink); }

    QString path() const { return _folder.path() + QStringLiteral("/Vesk Studio/startup.log"); }

    QStringList lines() const {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
        }
        return lines;
    }

    // Each line without its time stamp, cut to its first `fields` fields.
    QStringList events(int fields = 2) const {
        QStringList result;
        for (const QString& line : lines()) {
            QStringList parts = line.split(QStringLiteral(" | "));
            if (parts.size() > 1) {
                parts.removeFirst();
                result << parts.mid(0, fields - 1).join(QStringLiteral(" | "));
            }
        }
        return result;
    }

    // The last line recording the event, with all its fields; "" when there is none.
    QString lastLine(const QString& event) const {
        const QStringList all = lines();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            const QStringList parts = it->split(QStringLiteral(" | "));
            if (parts.size() > 1 && parts[1] == event) {
                return *it;
            }
        }
        return {};
    }

private:
    QTemporaryDir _folder;
    ScopedEnvironment _environment;
    diagnostics::StartupTraceSink _sink;
    core::TraceSink* _previousSink;
};

}  // namespace vesk::test
