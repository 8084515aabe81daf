// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/settings_category_tabs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "features/workspace/logic/workspace_dock_view_model.h"
#include "l10n/app_strings.h"
#include "widgets/segment_button.h"
#include "widgets/theme.h"
#include "widgets/themed_label.h"

namespace vesk::workspace {

using widgets::ColorRole;
using widgets::TextStyle;
using widgets::Theme;
using widgets::ThemedLabel;

// Provides the dock's section building blocks and the selector between the layout and white
// settings categories. A section stacks a header above its children, and the header ends in a thin
// rule drawn by WorkspaceSectionRule. SettingsCategoryTabs keeps no category of its own: a click
// goes to the model, and sync() reads the model back into the two segments, as it does on the
// model's change signal. Its texts are set by retranslate(), at construction and on each language
// change, which ends in sync().
WorkspaceSectionRule::WorkspaceSectionRule(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(12);
}

void WorkspaceSectionRule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A 1 px line at half the height: at the fixed 12 px it lies at y = 6, in the middle of a row
    // that centres it beside the title.
    painter.fillRect(QRect(0, height() / 2, width(), 1),
                     Theme::current().color(ColorRole::outlineVariant));
}

// Builds the row of icon, title and rule without any text; the title stays empty until setTexts()
// is called.
WorkspaceSectionHeader::WorkspaceSectionHeader(const QString& objectName, const QString& glyphName,
                                               QWidget* parent)
    : QWidget(parent)
    , _title(new ThemedLabel(objectName + QStringLiteral("_title"), TextStyle::labelLarge,
                             ColorRole::onSurface, this)) {
    setObjectName(objectName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 8);
    row->setSpacing(0);
    auto* icon = ThemedLabel::glyph(objectName + QStringLiteral("_icon"), glyphName, 17,
                                    ColorRole::onSurfaceVariant, this);
    row->addWidget(icon);
    row->addSpacing(6);
    _title->setElided(true);
    // The title takes what it needs; the rule gets the rest, and the title gives way when narrow.
    _title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(_title, 0);
    row->addSpacing(8);
    row->addWidget(new WorkspaceSectionRule(this), 1);
}

// Both texts are replaced on each call, so leaving out the help clears the tool tip of an earlier
// call.
void WorkspaceSectionHeader::setTexts(const QString& title, const std::optional<QString>& help) {
    _title->setText(title);
    _title->setToolTip(help.value_or(QString()));
}

QString WorkspaceSectionHeader::title() const {
    return _title->text();
}

// The children get a layout of their own below the header, so addChild() can append without
// knowing about the header. That layout is created without a parent and is owned by the section
// once addLayout() has taken it.
WorkspaceSettingsSection::WorkspaceSettingsSection(const QString& objectName,
                                                   const QString& glyphName, QWidget* parent)
    : QWidget(parent)
    , _header(new WorkspaceSectionHeader(objectName + QStringLiteral("_header"), glyphName, this))
    , _children(new QVBoxLayout) {
    setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    column->addWidget(_header);
    _children->setContentsMargins(0, 0, 0, 0);
    _children->setSpacing(0);
    column->addLayout(_children);
}

// Children stand in the order of the calls. Adding one to the layout makes the section its parent,
// so the section deletes it.
void WorkspaceSettingsSection::addChild(QWidget* child) {
    _children->addWidget(child);
}

namespace {

// One half of the selector: an outlined pill cut in two, the selected half filled and led by a
// check mark.
widgets::SegmentButton* categorySegment(const QString& objectName, widgets::SegmentEdge edge,
                                        QWidget* parent) {
    auto* segment = new widgets::SegmentButton(objectName, edge, parent);
    segment->setMarksChecked(true);
    segment->setPadding(12);
    segment->setShowsFocusRing(false);
    segment->setFocusPolicy(Qt::StrongFocus);
    segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return segment;
}

}  // namespace

// The model is kept by reference and must outlive this widget. The segments have to exist before
// the connections and retranslate() at the end, which use them.
SettingsCategoryTabs::SettingsCategoryTabs(WorkspaceDockViewModel& model, QWidget* parent)
    : QWidget(parent)
    , _model(model)
    , _heading(new WorkspaceSectionHeader(QStringLiteral("process_settings_section"),
                                          QStringLiteral("tune"), this)) {
    setObjectName(QStringLiteral("settings_category_tabs"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    column->addWidget(_heading);

    // The segments scroll sideways rather than squeeze their labels when the dock is narrow.
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("settings_category_scroll"));
    scroller->setFrameShape(QFrame::NoFrame);
    // Lets the strip grow to the viewport's width when there is room; when there is less than the
    // strip's minimum it keeps that minimum and the area scrolls.
    scroller->setWidgetResizable(true);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->viewport()->setAutoFillBackground(false);
    scroller->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* strip = new QWidget(scroller);
    auto* segments = new QHBoxLayout(strip);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // This member is the button for the layout category, not the widget's QLayout, which is the
    // column above.
    _layout = categorySegment(QStringLiteral("settings_category_layout"),
                              widgets::SegmentEdge::first, strip);
    _white = categorySegment(QStringLiteral("settings_category_white"), widgets::SegmentEdge::last,
                             strip);
    segments->addWidget(_layout);
    segments->addWidget(_white);
    scroller->setWidget(strip);
    strip->setAutoFillBackground(false);  // setWidget() turns it on; the dock shows through
    // A scroll area does not take its height from its content here, as its vertical policy is
    // Fixed, so it is given the height of a segment.
    scroller->setFixedHeight(_layout->sizeHint().height());
    column->addWidget(scroller);

    const auto choose = [this](widgets::SegmentButton* segment,
                               WorkspaceSettingsCategory category) {
        connect(segment, &QAbstractButton::clicked, this, [this, category] {
            _model.setCategory(category);
            sync();  // the model decides; a click on the selected segment keeps it selected
        });
    };
    choose(_layout, WorkspaceSettingsCategory::layout);
    choose(_white, WorkspaceSettingsCategory::white);
    // Follows category changes made elsewhere; the connection ends with this widget.
    connect(&_model, &core::Observable::changed, this, &SettingsCategoryTabs::sync);
    retranslate();
}

void SettingsCategoryTabs::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void SettingsCategoryTabs::retranslate() {
    const l10n::AppStrings s = l10n::AppStrings::current();
    _heading->setTexts(s.processSettings());
    _layout->setText(s.layout());
    _white->setText(s.whitePreview());
    // A new text changes the width a segment needs, so the strip's layout is told to measure it
    // again.
    _layout->updateGeometry();
    _white->updateGeometry();
    sync();
}

// Both segments are compared with the same value, so at most one is checked. Setting the check
// state does not emit clicked(), so this cannot call back into the model's setCategory().
void SettingsCategoryTabs::sync() {
    _layout->setChecked(_model.category() == WorkspaceSettingsCategory::layout);
    _white->setChecked(_model.category() == WorkspaceSettingsCategory::white);
}

}  // namespace vesk::workspace
