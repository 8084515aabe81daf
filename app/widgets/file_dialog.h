// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <optional>

#include <QCoroTask>
#include <QString>

class QFileDialog;
class QWidget;

namespace vesk::widgets {

// One file chosen in Qt's file dialog, opened window-modal over the parent's window without a
// nested event loop, starting in the home folder; `setUp` sets title, mode and filters. None
// when the operator cancels or the window goes away under the dialog.
QCoro::Task<std::optional<QString>> chooseFile(QWidget* parent, QString objectName,
                                               std::function<void(QFileDialog&)> setUp);

}  // namespace vesk::widgets
