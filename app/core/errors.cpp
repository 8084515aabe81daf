// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "errors.h"

#include <cstdlib>
#include <execinfo.h>
#include <memory>

namespace vesk::core {

namespace {
// Deeper stacks are cut off at the outer end, so the frames nearest the error are the ones kept.
constexpr int kMaxFrames = 64;
}

Error::Error(QString message) : _message(std::move(message)) {
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    // Frame 0 is this constructor; the caller is what matters.
    if (count > 1) {
        // With count 5, frames 1 to 4 are stored. With 0 or 1 the list stays empty and
        // stackTrace() answers an empty string.
        _frames.assign(frames + 1, frames + count);
    }
}

QString Error::stackTrace() const {
    if (_frames.empty()) {
        return {};
    }
    // backtrace_symbols allocates the pointer array and its strings as one block, so a single free
    // releases everything. It answers null when it fails, and the loop then prints the bare
    // addresses in hexadecimal.
    const std::unique_ptr<char*, decltype(&std::free)> symbols(
        ::backtrace_symbols(_frames.data(), static_cast<int>(_frames.size())), &std::free);
    QString trace;
    for (std::size_t i = 0; i < _frames.size(); ++i) {
        trace += QStringLiteral("#%1 ").arg(i);
        trace += symbols
                     ? QString::fromLocal8Bit(symbols.get()[i])
                     : QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(_frames[i]), 0, 16);
        trace += QLatin1Char('\n');
    }
    return trace;
}

// The bytes are kept in _what because the caller gets a bare pointer, which must outlive this
// call. Building the text can throw, and an exception leaving a noexcept function would end the
// program, hence the fixed fallback.
const char* Error::what() const noexcept {
    try {
        if (_what.isEmpty()) {
            _what = text().toUtf8();
        }
        return _what.constData();
    } catch (...) {
        return "vesk::core::Error";
    }
}

PresetRepositoryException::PresetRepositoryException(QString operation, QString message)
    : Error(std::move(message)), _operation(std::move(operation)) {}

PlatformException::PlatformException(QString code, QString message)
    : Error(std::move(message)), _code(std::move(code)) {}

QString PlatformException::text() const {
    return QStringLiteral("PlatformException(%1, %2)").arg(_code, message());
}

// An exception_ptr can only be inspected by rethrowing it. Error derives from std::exception, so
// its handler has to stand first to be reached.
QString errorText(std::exception_ptr error) {
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString errorStackTrace(std::exception_ptr error) {
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.stackTrace();
    } catch (...) {
        return {};
    }
}

}  // namespace vesk::core
