// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QCoroTask>
#include <QMenu>
#include <QPointer>

#include "records/preset_editor_draft.h"
#include "records/preset_models.h"

namespace vesk::core {
class Scheduler;
}

namespace vesk::widgets {
class ProgressSpinner;
class ThemedLabel;
}  // namespace vesk::widgets

namespace vesk::presets {

class PresetEditorViewModel;

// Asks the operator for an ICC or ICM file over `parent`; none when they chose nothing.
using IccFilePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)>;
// The platform's open-file dialog for one ".icc" or ".icm" file.
QCoro::Task<std::optional<QString>> pickIccFile(QWidget* parent);

// The output ICC of one calibration row: a box showing the row's profile that opens a menu of
// the library's built-in and imported profiles, with a delete button on each imported one and
// an entry that imports a new file. Every key starts with the row's field prefix.
class IccProfileSelector : public QWidget {
public:
    IccProfileSelector(PresetEditorViewModel& model, core::Scheduler& scheduler,
                       QWidget* parent = nullptr);

    // The row and key prefix it serves; refreshes what it shows from the model.
    void sync(const records::InkCalibrationDraft& row, const QString& prefix);
    void setPicker(IccFilePicker picker) { _picker = std::move(picker); }
    // Opens the menu, or closes it when open.
    void toggleMenu();
    QMenu* menu() const { return _menu; }

private:
    class Box;

    void choose(const records::IccProfileItem& profile);
    void remove(const records::IccProfileItem& profile);
    void startImport();
    void fillMenu(QMenu& menu);

    PresetEditorViewModel& _model;
    records::InkCalibrationDraft _row;
    QString _prefix;
    IccFilePicker _picker;
    Box* _box;
    widgets::ProgressSpinner* _spinner;
    widgets::ThemedLabel* _help;
    QPointer<QMenu> _menu;
};

}  // namespace vesk::presets
