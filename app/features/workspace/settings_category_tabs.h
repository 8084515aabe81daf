// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QAbstractButton>
#include <QWidget>

#include "features/workspace/logic/workspace_dock_types.h"

class QVBoxLayout;

namespace vesk::widgets {
class SegmentButton;
class ThemedLabel;
}  // namespace vesk::widgets

namespace vesk::workspace {

class WorkspaceDockViewModel;

// A 12 px high band with a hairline through its middle, in the outline-variant colour.
class WorkspaceSectionRule : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceSectionRule(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A section heading as wide as the dock: icon, title cut with an ellipsis (its tool tip the
// help text, when there is one), and a rule filling the rest of the row.
class WorkspaceSectionHeader : public QWidget {
    Q_OBJECT

public:
    WorkspaceSectionHeader(const QString& objectName, const QString& glyphName,
                           QWidget* parent = nullptr);

    void setTexts(const QString& title, const std::optional<QString>& help = std::nullopt);
    QString title() const;

private:
    widgets::ThemedLabel* _title;
};

// A heading followed by the section's own controls, with 8 px below.
class WorkspaceSettingsSection : public QWidget {
    Q_OBJECT

public:
    WorkspaceSettingsSection(const QString& objectName, const QString& glyphName,
                             QWidget* parent = nullptr);

    WorkspaceSectionHeader* header() const noexcept { return _header; }
    // Appends a control below the heading; the section takes ownership.
    void addChild(QWidget* child);

private:
    WorkspaceSectionHeader* _header;
    QVBoxLayout* _children;
};

// The "Process settings" heading and the two-segment selector that chooses which settings the
// panel below shows. Only the model's category decides which segment is selected.
class SettingsCategoryTabs : public QWidget {
    Q_OBJECT

public:
    explicit SettingsCategoryTabs(WorkspaceDockViewModel& model, QWidget* parent = nullptr);

    void retranslate();

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();

    WorkspaceDockViewModel& _model;
    WorkspaceSectionHeader* _heading;
    widgets::SegmentButton* _layout;
    widgets::SegmentButton* _white;
};

}  // namespace vesk::workspace
