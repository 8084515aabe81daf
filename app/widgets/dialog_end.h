// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QDialog>

namespace vesk::widgets {

// Relays a dialog's end for openAndAwait(): a signal of the dialog itself dies with it, and an
// awaiter on it would then never resume. A destroyed dialog ends as rejected.
class DialogEnd final : public QObject {
    Q_OBJECT

public:
    explicit DialogEnd(QDialog* dialog) {
        connect(dialog, &QDialog::finished, this, &DialogEnd::ended);
        connect(dialog, &QObject::destroyed, this, [this] { emit ended(QDialog::Rejected); });
    }

signals:
    void ended(int result);
};

}  // namespace vesk::widgets
