// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "platform/icc_file_access.h"

#include "core/errors.h"
#include "platform/host_call.h"

namespace vesk::platform {

// Asks the host to reopen its remembered profiles and checks the reply strictly before handing it
// on. A null reply means nothing failed.
QCoro::Task<QStringList> IccFileAccess::restoreRememberedAccess() const {
    const QVariant reply = co_await callHost(_channel, QStringLiteral("restoreIccFiles"));
    QStringList failed;
    if (reply.isNull()) {
        co_return failed;
    }
    const bool isList = reply.typeId() == QMetaType::QVariantList;
    const QVariantList items = reply.toList();
    for (const QVariant& item : items) {
        if (item.typeId() != QMetaType::QString) {
            break;
        }
        failed.append(item.toString());
    }
    // A list of text, number, text stops after one entry, and 1 against 3 throws. A lone number
    // converts to an empty list, where 0 equals 0, so isList must reject it.
    if (!isList || failed.size() != items.size()) {
        throw core::FormatException(QStringLiteral("restoreIccFiles answered a non-list of texts"));
    }
    co_return failed;
}

}  // namespace vesk::platform
