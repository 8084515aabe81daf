// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QByteArray>
#include <QSaveFile>

namespace vesk::core {

// Writes the bytes into an open QSaveFile and puts it in place of its target; false, with the
// reason in the file's errorString(), when any of it fails and the target is left as it was.
// commit() alone puts the file in place even when its own flush wrote only part of the bytes (a
// file-size limit, a full disc), so the flush is asked on its own first.
bool commitWhole(QSaveFile& file, const QByteArray& bytes);

}  // namespace vesk::core
