// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <system_error>
#include <variant>

namespace vesk::quicklook {

// What a request ends with: a reply, or the error that prevented one. Not an error_code that may
// be "clear": invalidArchive has the value 0, which an error_code would read as success.
template <typename Reply>
using ProviderResult = std::variant<Reply, std::error_code>;

template <typename Reply>
using ProviderCompletion = std::function<void(ProviderResult<Reply>)>;

// Builds the reply and calls the handler exactly once, before returning, whatever the building
// threw. The handler is called outside the try, so a handler that throws is not called again.
template <typename Reply, typename MakeReply>
void completeOnce(const ProviderCompletion<Reply>& handler, MakeReply&& makeReply) {
    std::optional<ProviderResult<Reply>> result;
    try {
        result.emplace(makeReply());
    } catch (const std::system_error& failure) {
        result.emplace(failure.code());
    } catch (const std::bad_alloc&) {
        result.emplace(std::make_error_code(std::errc::not_enough_memory));
    } catch (...) {
        result.emplace(std::make_error_code(std::errc::io_error));
    }
    handler(std::move(*result));
}

}  // namespace vesk::quicklook
