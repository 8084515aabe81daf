// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Ownership at the engine boundary. What the application hands in is malloc'd/calloc'd here and
// freed with free() after the call; what the engine hands out is released exactly once with its
// own rip_free_* function. The guards below make both happen on every path.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include <QList>
#include <QString>

#include "core/errors.h"

namespace vesk::ffi {

class RipFfi;

// A fresh zero-filled calloc'd UTF-8 copy of an application text, with its NUL, for the caller
// to free(); structures handed to the engine hold such copies.
char* newNativeUtf8(const QString& text);

// A copy as newNativeUtf8() gives, freed when the guard goes.
class NativeUtf8 {
public:
    explicit NativeUtf8(const QString& text) : _text(newNativeUtf8(text)) {}
    NativeUtf8(const NativeUtf8&) = delete;
    NativeUtf8& operator=(const NativeUtf8&) = delete;
    ~NativeUtf8() { std::free(_text); }

    char* get() const noexcept { return _text; }

private:
    char* _text;
};

// A zero-filled calloc block of `count` T for the engine to fill, freed when the guard goes.
// Whatever the engine placed inside must be released with its own function first.
template <typename T>
class NativeBlock {
public:
    explicit NativeBlock(std::size_t count = 1)
        // T is often itself a pointer: a block of out-slots for handles or texts.
        : _block(static_cast<T*>(std::calloc(count, sizeof(T)))) {  // NOLINT(bugprone-sizeof-expression)
        if (_block == nullptr) {
            throw std::bad_alloc();
        }
    }
    NativeBlock(const NativeBlock&) = delete;
    NativeBlock& operator=(const NativeBlock&) = delete;
    ~NativeBlock() { std::free(_block); }

    T* get() const noexcept { return _block; }
    T* operator->() const noexcept { return _block; }
    T& operator*() const noexcept { return *_block; }

private:
    T* _block;
};

// A char** out-slot for one engine text (a result, a reference or an error). A text still in the
// slot when the guard goes is released with rip_free_string, so every text is released once.
class NativeTextSlot {
public:
    explicit NativeTextSlot(RipFfi& ffi) : _ffi(ffi) {}
    NativeTextSlot(const NativeTextSlot&) = delete;
    NativeTextSlot& operator=(const NativeTextSlot&) = delete;
    ~NativeTextSlot();

    char** get() const noexcept { return _slot.get(); }
    // The text, read without clearing the slot; "" for null.
    QString peek() const;
    // Empties the slot: absent for null, otherwise the text, released. An empty engine text
    // gives "" and not absent.
    std::optional<QString> take();

private:
    RipFfi& _ffi;
    NativeBlock<char*> _slot;
};

// Runs `read`, then `release` whatever `read` did, so engine memory goes back also when reading
// it fails; that failure is raised afterwards. Not a destructor: a release function is bound at
// its first call, and a missing one must fail the operation, not end the process.
template <typename Read, typename Release>
auto readThenRelease(Read&& read, Release&& release) -> decltype(read()) {
    std::optional<decltype(read())> result;
    std::exception_ptr failure;
    try {
        result.emplace(read());
    } catch (...) {
        failure = std::current_exception();
    }
    release();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return std::move(*result);
}

// Copies `count` engine rows with `convert(row, index)` into a list in engine order, then hands
// the array back with `release(rows, count)`, also when a row fails to convert. A count below 1
// gives an empty list and releases nothing; a positive count without an array is malformed.
template <typename Row, typename Release, typename Convert>
auto copyRows(Row* rows, int count, const char* what, Release&& release, Convert&& convert)
    -> QList<std::invoke_result_t<Convert&, const Row&, int>> {
    using List = QList<std::invoke_result_t<Convert&, const Row&, int>>;
    if (count < 1) {
        return {};
    }
    if (rows == nullptr) {
        throw core::FormatException(
            QStringLiteral("%1: the engine reported %2 entries without an array.")
                .arg(QLatin1String(what))
                .arg(count));
    }
    return readThenRelease(
        [&] {
            List list;
            list.reserve(count);
            for (int i = 0; i < count; ++i) {
                list.append(convert(std::as_const(rows[i]), i));
            }
            return list;
        },
        [&] { release(rows, count); });
}

}  // namespace vesk::ffi
