// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/workspace_dock.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "features/workspace/logic/workspace_dock_view_model.h"
#include "features/workspace/preset_header.h"
#include "features/workspace/settings_category_tabs.h"
#include "l10n/app_strings.h"
#include "models/app_state.h"
#include "widgets/theme.h"
#include "widgets/themed_label.h"

namespace vesk::workspace {

using widgets::ColorRole;
using widgets::TextStyle;
using widgets::Theme;
using widgets::ThemedLabel;

// The column itself: the low surface container behind everything it holds.
class WorkspaceDock::Column : public QWidget {
public:
    explicit Column(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("workspace_settings_dock"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour is looked up at each paint, so a repaint is enough to pick up another theme.
        painter.fillRect(rect(), Theme::current().color(ColorRole::surfaceContainerLow));
    }
};

// Takes the pointer itself and turns every horizontal move of a drag into a width change.
class WorkspaceDock::EdgeHandle : public QWidget {
public:
    EdgeHandle(WorkspaceDockViewModel& model, QWidget* parent) : QWidget(parent), _model(model) {
        setObjectName(QStringLiteral("workspace_dock_drag_handle"));
        setFixedWidth(kEdgeHandleWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setCursor(Qt::SizeHorCursor);
        // With this attribute Qt repaints the handle when the pointer enters or leaves, which the
        // underMouse() test in paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            // Global coordinates, because the handle itself moves as the column grows or shrinks;
            // a local x would shift with it and distort the next difference.
            _lastX = event->globalPosition().x();
            _dragging = true;
            update();
        }
        // Accepted for every button, so a press on the handle does not travel on to the parent
        // widget.
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!_dragging) {
            return;
        }
        // Sends the step since the last move, not the distance from the press. Pressed at 500 and
        // moved to 510 and then 507, the model gets resizeBy(10) and resizeBy(-3).
        const qreal x = event->globalPosition().x();
        const qreal dx = x - _lastX;
        _lastX = x;
        if (dx != 0) {
            _model.resizeBy(dx);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only the left button ends the drag; releasing another one in the middle of it changes
        // nothing.
        if (event->button() == Qt::LeftButton) {
            _dragging = false;
            update();
        }
    }
    void paintEvent(QPaintEvent*) override {
        // A hairline at rest; a grip under the pointer or while dragging.
        QPainter painter(this);
        const Theme& theme = Theme::current();
        // One pixel on the left edge, right beside the column.
        painter.fillRect(QRect(0, 0, 1, height()), theme.color(ColorRole::outlineVariant));
        if (underMouse() || _dragging) {
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath grip;
            // The grip is 4 px wide and starts at x = 4, which centres it in the 12 px handle. It
            // is 32 px tall around the middle: at a height of 600 it runs from y = 284 to 316. The
            // radius of 2 is half its width and rounds the ends fully.
            grip.addRoundedRect(QRectF(4, height() / 2.0 - 16, 4, 32), 2, 2);
            painter.fillPath(grip,
                             theme.color(_dragging ? ColorRole::primary : ColorRole::outline));
        }
    }

private:
    WorkspaceDockViewModel& _model;
    qreal _lastX = 0;
    bool _dragging = false;
};

// The model's failure under the settings: an icon and "Settings operation failed: …" on the
// error container.
class WorkspaceDock::ErrorBox : public QWidget {
public:
    explicit ErrorBox(QWidget* parent)
        : QWidget(parent)
        , _text(new ThemedLabel(QStringLiteral("workspace_dock_error_text"), TextStyle::bodyMedium,
                                ColorRole::onErrorContainer, this)) {
        setObjectName(QStringLiteral("workspace_dock_error"));
        auto* line = new QHBoxLayout(this);
        // The 4 px above the box belong to it, so they go away with it.
        line->setContentsMargins(8, 4 + 8, 8, 8);
        line->setSpacing(8);
        auto* icon = ThemedLabel::glyph(QStringLiteral("workspace_dock_error_icon"),
                                        QStringLiteral("error_outline"), 18,
                                        ColorRole::onErrorContainer, this);
        line->addWidget(icon, 0, Qt::AlignTop);
        _text->setWordWrap(true);
        // Lets the operator select the message with the mouse and copy it.
        _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(_text, 1);
        // Maximum makes the size hint the upper limit of the height, so the box takes no more of
        // the column than its text needs.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    }

    void setText(const QString& text) { _text->setText(text); }
    QString text() const { return _text->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Leaves the top 4 px unpainted, to match the layout's top margin of 4 + 8: the text
        // starts 12 px below the widget's edge and 8 px inside the visible box.
        shape.addRoundedRect(QRectF(rect()).adjusted(0, 4, 0, 0), 6, 6);
        painter.fillPath(shape, Theme::current().color(ColorRole::errorContainer));
    }

private:
    ThemedLabel* _text;
};

// Builds the column from top to bottom, then the row of column, handle and pane, and only then
// connects the model and the app state. The closing steps depend on that order:
// setPresetRemapRequired() uses _header, and retranslate() uses _header, _tabs and, through
// sync(), _errorBox. The model is held by reference and must outlive the dock.
WorkspaceDock::WorkspaceDock(WorkspaceDockViewModel& model, models::AppState* appState,
                             QWidget* settingsPanel, QWidget* workspace, QWidget* parent)
    : QWidget(parent), _model(model), _appState(appState), _column(new Column(this)) {
    setObjectName(QStringLiteral("workspace_dock_layout"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The header reads the page's answers when the operator acts, so they may change later.
    PresetHeaderActions actions{
        .onAddPrinter =
            [this] {
                if (onAddPrinter) {
                    onAddPrinter();
                }
            },
        .onRemovePrinter =
            [this](const records::PresetRef& ref) {
                if (onRemovePrinter) {
                    onRemovePrinter(ref);
                }
            },
        .onEditPreset =
            [this](records::PresetKind kind, const records::PresetRef& ref) {
                if (onEditPreset) {
                    onEditPreset(kind, ref);
                }
            },
    };
    // The callbacks capture the dock itself. The header is a child of the column, and so belongs
    // to the dock they point to.
    _header = new WorkspacePresetHeader(model, std::move(actions), _column);
    _tabs = new SettingsCategoryTabs(model, _column);
    _errorBox = new ErrorBox(_column);

    auto* column = new QVBoxLayout(_column);
    column->setContentsMargins(12, 0, 12, 12);
    column->setSpacing(0);
    column->addWidget(_header);
    column->addWidget(_tabs);
    column->addSpacing(8);

    auto* scroller = new QScrollArea(_column);
    scroller->setObjectName(QStringLiteral("workspace_settings_scroll"));
    scroller->setFrameShape(QFrame::NoFrame);
    // The holder follows the width of the viewport, so the panel is laid out anew when the column
    // is dragged; with the horizontal bar off there is no sideways scrolling.
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Without this the viewport could paint its own background over the colour the column draws.
    scroller->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget(scroller);
    holder->setObjectName(QStringLiteral("workspace_settings_holder"));
    auto* panelColumn = new QVBoxLayout(holder);
    panelColumn->setContentsMargins(0, 4, 0, 16);
    panelColumn->setSpacing(0);
    if (settingsPanel) {
        panelColumn->addWidget(settingsPanel);
    }
    // Takes the spare height below the panel, so a panel shorter than the viewport stays at the
    // top.
    panelColumn->addStretch(1);
    scroller->setWidget(holder);
    holder->setAutoFillBackground(false);  // setWidget() turns it on; the column shows through
    column->addWidget(scroller, 1);
    // Outside the scroll area, so an error stays in view wherever the settings are scrolled to.
    column->addWidget(_errorBox);

    row->addWidget(_column);
    row->addWidget(new EdgeHandle(model, this));
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("workspace_preview_pane"));
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    if (workspace) {
        paneLayout->addWidget(workspace);
    }
    // The column and the handle have fixed widths, so the pane takes up whatever a drag gives or
    // takes, as well as any resize of the window.
    row->addWidget(pane, 1);

    // The handle only calls the model; the column gets its new width in sync(), which runs on this
    // signal.
    connect(&model, &core::Observable::changed, this, &WorkspaceDock::sync);
    if (_appState) {
        // _appState is a QPointer and turns null when the app state is destroyed, hence the second
        // check inside the callback.
        connect(_appState, &core::Observable::changed, this,
                [this] { setPresetRemapRequired(_appState && _appState->presetRemapRequired()); });
        // The signal reports only later changes, so the present value is read once here.
        setPresetRemapRequired(_appState->presetRemapRequired());
    }
    retranslate();
}

void WorkspaceDock::setPresetRemapRequired(bool required) {
    // The app state's signal does not say what changed, so the header is told only when the flag
    // differs. The flag starts as false: a first value of false returns here and leaves the header
    // in its own initial state.
    if (required == _remapRequired) {
        return;
    }
    _remapRequired = required;
    _header->setConnectionEnabled(!required);
}

void WorkspaceDock::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void WorkspaceDock::retranslate() {
    _header->retranslate();
    _tabs->retranslate();
    // The error sentence is built from a translated text around the model's message, so it has to
    // be composed again.
    sync();
}

void WorkspaceDock::sync() {
    // The model's width may be fractional and is rounded to whole pixels: 320.4 gives 320, 320.5
    // gives 321.
    const int width = static_cast<int>(std::lround(_model.dockWidth()));
    // The width alone is not enough: a column that happens to have the right width but was never
    // fixed could still be resized by the layout. The minimum width shows whether setFixedWidth()
    // has been applied.
    if (_column->width() != width || _column->minimumWidth() != width) {
        _column->setFixedWidth(width);
    }
    const std::optional<QString>& error = _model.error();
    if (error) {
        _errorBox->setText(l10n::AppStrings::current().workspaceSettingsError(*error));
    }
    // Shown only after the new text is set, so an old message does not flash up. Without an error
    // the old text stays in the hidden box, which takes no room in the layout.
    _errorBox->setVisible(error.has_value());
}

}  // namespace vesk::workspace
