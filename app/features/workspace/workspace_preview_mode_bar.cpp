// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/workspace_preview_mode_bar.h"

#include <QEvent>
#include <QHBoxLayout>

#include "l10n/app_strings.h"
#include "widgets/segment_button.h"
#include "widgets/themed_label.h"

namespace vesk::workspace {

namespace {

// Used for the row and again in sizeHint(). Both must agree, or fit() would show the label where
// it has no room.
constexpr int kLabelGap = 12;

}  // namespace

WorkspacePreviewModeBar::WorkspacePreviewModeBar(QWidget* parent)
    : QWidget(parent)
    , _label(new widgets::ThemedLabel(QStringLiteral("preview_mode_label"),
                                      widgets::TextStyle::labelLarge,
                                      widgets::ColorRole::onSurfaceVariant)) {
    setObjectName(QStringLiteral("workspace_preview_mode_bar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Takes up the spare width, which keeps the label and the segments at the right end.
    row->addStretch();
    row->addWidget(_label);
    row->addSpacing(kLabelGap);
    const std::array<std::pair<const char*, const char*>, 3> segments{{
        {"preview_mode_color", "palette"},
        {"preview_mode_white", "invert_colors"},
        {"preview_mode_overlay", "layers"},
    }};
    // The index is the segment's place and also the number of its PreviewMode, here and in
    // setMode(), so the order of the segments must be that of the enum.
    for (int i = 0; i < 3; ++i) {
        const auto edge = i == 0   ? widgets::SegmentEdge::first
                          : i == 2 ? widgets::SegmentEdge::last
                                   : widgets::SegmentEdge::middle;
        auto* button = new widgets::SegmentButton(segments[i].first, edge, this);
        button->setGlyph(segments[i].second);
        // Works among buttons with the same parent: checking one unchecks the others.
        button->setAutoExclusive(true);
        _segments[i] = button;
        row->addWidget(button);
        // clicked comes from the operator and not from setChecked(), so setMode() raises no
        // signal. A click on the segment already chosen finds the same mode and raises none
        // either.
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            const auto chosen = models::PreviewMode(i);
            if (chosen != _mode) {
                _mode = chosen;
                emit changed(chosen);
            }
        });
    }
    _segments[0]->setChecked(true);
    retranslate();
}

void WorkspacePreviewModeBar::setMode(models::PreviewMode mode) {
    _mode = mode;
    _segments[int(mode)]->setChecked(true);
}

void WorkspacePreviewModeBar::setChoiceEnabled(bool enabled) {
    for (widgets::SegmentButton* button : _segments) {
        button->setEnabled(enabled);
    }
}

void WorkspacePreviewModeBar::retranslate() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    const std::array<std::pair<QString, QString>, 3> words{{
        {texts.colorPreview(), texts.colorPreviewHelp()},
        {texts.whitePreview(), texts.whitePreviewHelp()},
        {texts.overlayPreview(), texts.overlayPreviewHelp()},
    }};
    for (int i = 0; i < 3; ++i) {
        _segments[i]->setText(words[i].first);
        _segments[i]->setAccessibleName(words[i].first);
        _segments[i]->setToolTip(words[i].second);
    }
    _label->setText(texts.previewModeLabel());
    // The size hints depend on the words just set.
    updateGeometry();
    fit();
}

int WorkspacePreviewModeBar::segmentsWidth(bool withWords) const {
    int width = 0;
    for (widgets::SegmentButton* button : _segments) {
        width += button->widthFor(withWords);
    }
    return width;
}

// Always counts the label and the words, even while they are hidden. If it followed what is
// showing, fit() would compare the width with its own last result.
QSize WorkspacePreviewModeBar::sizeHint() const {
    return {_label->sizeHint().width() + kLabelGap + segmentsWidth(true),
            widgets::SegmentButton::kHeight};
}

QSize WorkspacePreviewModeBar::minimumSizeHint() const {
    return {segmentsWidth(false), widgets::SegmentButton::kHeight};
}

// If the label needs 100 and the segments with words 300, the full width is 412 with the gap. At
// 412 everything shows, at 411 the label goes, and at 299 the words go too.
void WorkspacePreviewModeBar::fit() {
    const bool label = width() >= sizeHint().width();
    const bool words = width() >= segmentsWidth(true);
    _label->setVisible(label);
    for (widgets::SegmentButton* button : _segments) {
        button->setShowsText(words);
    }
}

void WorkspacePreviewModeBar::resizeEvent(QResizeEvent* event) {
    // The texts can change without a resize, so retranslate() calls fit() as well.
    QWidget::resizeEvent(event);
    fit();
}

void WorkspacePreviewModeBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

}  // namespace vesk::workspace
