// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include "features/workspace/logic/artwork_sizing.h"
#include "features/workspace/logic/workspace_dock_types.h"

class QVBoxLayout;

namespace vesk::core {
class Scheduler;
}

namespace vesk::l10n {
class AppStrings;
}

namespace vesk::models {
class AppState;
class JobModel;
class PresetRepository;
class PrintSettingsModel;
}  // namespace vesk::models

namespace vesk::widgets {
class IconButton;
class PanelDropdownField;
class PanelNumberField;
class PanelSliderField;
class SwitchRow;
class ThemedLabel;
}  // namespace vesk::widgets

namespace vesk::workspace {

class PresetRemapBanner;

// The page width with a lock in front of it: the field stays disabled until the lock button
// is pressed, and locks again after each accepted change and whenever it is handed another
// page, project or printer, so a width is never changed by a stray entry.
class PageWidthLockField : public QWidget {
    Q_OBJECT

public:
    struct Arguments {
        double value = 0;  // in display units
        double max = 0;    // in display units
        QString label;
        int pageIndex = -1;
        QString projectPath;
        QString lockKey;  // driver profile id, "|", the selected printer's reference text

        bool operator==(const Arguments&) const = default;
    };

    explicit PageWidthLockField(const Arguments& arguments, QWidget* parent = nullptr);

    void setArguments(const Arguments& arguments);
    // Told a new width in display units; the field locks again right after.
    void setOnChanged(std::function<void(double)> onChanged) { _onChanged = std::move(onChanged); }
    // Called after an accepted value.
    void setOnCommitted(std::function<void()> onCommitted);

    bool unlocked() const noexcept { return _unlocked; }
    widgets::PanelNumberField* field() const noexcept { return _field; }

private:
    void setUnlocked(bool unlocked);
    void commitPageWidth(double value);
    void showArguments();

    Arguments _arguments;
    bool _unlocked = false;
    widgets::IconButton* _lock;
    widgets::PanelNumberField* _field;
    std::function<void(double)> _onChanged;
};

// The models the settings panel edits and reads. Without a job model the page index is -1.
struct WorkspaceSettingsPanelModels {
    models::PrintSettingsModel& printSettings;
    models::AppState& appState;
    models::PresetRepository& presets;
    models::JobModel* jobs = nullptr;
};

// The scrolling content of the settings dock: the engine's compatibility messages or, while
// the open project's presets must be mapped again, a banner that applies a new mapping; then
// the layout fields or the white-ink fields of the category the dock shows. Every accepted
// edit goes to the print settings model's setter and asks for a new soft proof.
//
// What it needs of the dock it is told through the three setters below; until then it shows
// the layout category without a selected printer and reloads nothing after a mapping.
class WorkspaceSettingsPanel : public QWidget {
    Q_OBJECT

public:
    WorkspaceSettingsPanel(core::Scheduler& scheduler, WorkspaceSettingsPanelModels models,
                           QWidget* parent = nullptr);
    ~WorkspaceSettingsPanel() override;

    // The category the dock's tabs show.
    void setCategory(WorkspaceSettingsCategory category);
    // The text form of the dock's selected printer reference, "" without one; part of the page
    // width's lock key.
    void setSelectedPrinterText(const QString& printerRefText);
    // Reloads the dock after an accepted mapping (its reload for a project replacement).
    void setOnReloadForProjectReplacement(std::function<void()> reload) {
        _reloadForProjectReplacement = std::move(reload);
    }

    WorkspaceSettingsCategory category() const noexcept { return _category; }

    void retranslate();

protected:
    void changeEvent(QEvent* event) override;

private:
    // What the panel reads of the application state and the pages; their other notifications
    // (status polls, previews) change nothing here.
    struct Watched {
        QString unitSystem;
        QString projectPath;
        bool remapRequired = false;
        QString remapReason;
        int pageIndex = -1;

        bool operator==(const Watched&) const = default;
    };

    void buildMessages(QVBoxLayout* column);
    void buildLayoutSection(QVBoxLayout* column);
    void buildWhiteInkSection(QVBoxLayout* column);
    Watched watched() const;
    void onWatchedChanged();
    void sync();
    void syncMessages(const l10n::AppStrings& texts);
    void syncLayout(const l10n::AppStrings& texts);
    void syncWhiteInk(const l10n::AppStrings& texts);
    // A number field whose entry reaches `set` (and then the preview refresh); a length field
    // converts the entry from display units to millimetres first.
    widgets::PanelNumberField* numberField(const QString& key, std::function<void(double)> set,
                                           QWidget* parent);
    widgets::PanelNumberField* lengthField(const QString& key, std::function<void(double)> setMM,
                                           QWidget* parent);
    // A length as entered, in millimetres.
    double toMM(double shown) const;
    void refreshPreview();
    ArtworkSizing sizing() const;
    // One side through its setter, both together as one rectangle.
    void applyArtworkSize(const ArtworkSizeChange& change);
    void applyPresetRemap();

    core::Scheduler& _scheduler;
    WorkspaceSettingsPanelModels _models;
    WorkspaceSettingsCategory _category = WorkspaceSettingsCategory::layout;
    QString _selectedPrinterText;
    std::function<void()> _reloadForProjectReplacement;
    std::optional<Watched> _watched;

    PresetRemapBanner* _banner;
    QWidget* _bannerRow;
    QWidget* _messages;
    widgets::ThemedLabel* _compatibilityError;
    widgets::ThemedLabel* _engineOptionsMessage;
    QVBoxLayout* _mismatchColumn;
    QList<widgets::ThemedLabel*> _mismatchLines;

    QWidget* _whiteSection;
    widgets::PanelDropdownField* _printContent;
    widgets::PanelDropdownField* _whiteMode;
    widgets::SwitchRow* _removeWhiteBackground;
    widgets::PanelSliderField* _whiteChoke;
    widgets::SwitchRow* _autoMirror;
    widgets::PanelDropdownField* _layerOrder;

    QWidget* _layoutSection;
    PageWidthLockField* _pageWidth;
    widgets::PanelNumberField* _pageHeight;
    widgets::ThemedLabel* _positionHeading;
    widgets::PanelNumberField* _imageX;
    widgets::PanelNumberField* _imageY;
    widgets::PanelNumberField* _imageWidth;
    widgets::PanelNumberField* _imageHeight;
    widgets::SwitchRow* _lockAspect;
    widgets::PanelDropdownField* _rotation;
    widgets::SwitchRow* _mirror;
    widgets::PanelDropdownField* _repeat;
    QWidget* _overflowWarning;
    widgets::ThemedLabel* _overflowText;
    QWidget* _repeatCounts;
    widgets::PanelNumberField* _columns;
    widgets::PanelNumberField* _rows;
    widgets::PanelNumberField* _spacing;
};

}  // namespace vesk::workspace
