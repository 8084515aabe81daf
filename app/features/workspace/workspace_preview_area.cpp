// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/workspace_preview_area.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QEvent>
#include <QGridLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "features/workspace/layout_preview_canvas.h"
#include "features/workspace/workspace_zoom_view.h"
#include "l10n/app_strings.h"
#include "models/app_state.h"
#include "models/job_model.h"
#include "models/print_settings_model.h"
#include "records/print_settings.h"
#include "widgets/button.h"
#include "widgets/progress_spinner.h"
#include "widgets/themed_label.h"

namespace vesk::workspace {

namespace {

using widgets::ColorRole;
using widgets::TextStyle;
using widgets::ThemedLabel;

// Both the fixed width of the wrapped error label and the width for which rebuild() measures its
// height. The two uses must share one number, or the label would get the height of a different
// wrapping.
constexpr int kMessageWidth = 420;

// The border and tint over the area while a drag is over it, `strength` from 0 to 1.
class DropHighlight : public QWidget {
public:
    explicit DropHighlight(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("workspace_drop_highlight"));
        // The highlight lies above the pages and covers them all, so without this it would take
        // the clicks meant for the buttons and the canvas below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    void setStrength(double strength) {
        _strength = strength;
        // At strength 0 the widget is hidden rather than painted fully transparent.
        setVisible(strength > 0);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const widgets::Theme& theme = widgets::Theme::current();
        QColor fill = theme.color(ColorRole::primaryContainer);
        // The tint stays faint while the border becomes opaque: at strength 0.5 the fill has an
        // alpha of 0.05 and the border 0.5, at strength 1 they have 0.10 and 1.
        fill.setAlphaF(float(0.10 * _strength));
        QColor border = theme.color(ColorRole::primary);
        border.setAlphaF(float(_strength));
        // A pen 2 wide reaches 1 to each side of its outline. The box is inset by that much so
        // that the widget's edge does not cut the border in half.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(border, 2));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 8, 8);
    }

private:
    double _strength = 0;
};

// A centred column: a glyph, then the given widgets, each centred.
QWidget* centredColumn(ThemedLabel* glyph, std::initializer_list<QWidget*> below) {
    // The page has no parent yet. It gets one, and with it an owner, when it is placed in the
    // stacked layout and that layout is installed on the area.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setSpacing(12);
    // This stretch and the one at the end share the spare height equally, which centres the column
    // vertically.
    column->addStretch();
    // The glyph may be null: the loading page has none and passes its spinner as the first widget
    // below.
    if (glyph) {
        column->addWidget(glyph, 0, Qt::AlignHCenter);
    }
    for (QWidget* widget : below) {
        column->addWidget(widget, 0, Qt::AlignHCenter);
    }
    column->addStretch();
    return page;
}

// One line of text, centred.
ThemedLabel* centredText(const QString& objectName, TextStyle style, ColorRole role) {
    auto* label = new ThemedLabel(objectName, style, role);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Text of any length (an engine's message), wrapped within a column of fixed width.
ThemedLabel* wrappedText(const QString& objectName, TextStyle style, ColorRole role) {
    ThemedLabel* label = centredText(objectName, style, role);
    label->setWordWrap(true);
    label->setFixedWidth(kMessageWidth);
    return label;
}

// A cache key stands for the content of an image, so a new plane is noticed by comparing two
// numbers instead of all pixels. Copies of one image share the key, and -1 means that there is no
// image.
qint64 imageKey(const std::optional<QImage>& image) {
    return image ? image->cacheKey() : -1;
}

}  // namespace

// Most widgets start without a parent and are adopted as they are put into the layouts. The
// highlight is a direct child outside every layout, so resizeEvent() has to size it. No model is
// connected here: later changes reach the screen through sync().
WorkspacePreviewArea::WorkspacePreviewArea(core::Scheduler& scheduler, models::AppState& state,
                                           models::PrintSettingsModel& settings,
                                           models::JobModel& jobs, QWidget* parent)
    : QWidget(parent)
    , _scheduler(scheduler)
    , _state(state)
    , _settings(settings)
    , _jobs(jobs)
    , _pages(new QStackedLayout)
    , _emptyTitle(centredText(QStringLiteral("workspace_empty_title"), TextStyle::titleMedium,
                              ColorRole::onSurface))
    , _emptyHint(centredText(QStringLiteral("workspace_empty_hint"), TextStyle::bodySmall,
                             ColorRole::onSurfaceVariant))
    , _emptyImport(new widgets::Button(QStringLiteral("workspace_empty_import"),
                                       widgets::ButtonStyle::tonal, QString()))
    , _loadingText(centredText(QStringLiteral("workspace_preview_generating"),
                               TextStyle::bodyMedium, ColorRole::onSurfaceVariant))
    , _errorText(wrappedText(QStringLiteral("workspace_preview_error"), TextStyle::bodyMedium,
                             ColorRole::error))
    , _retry(new widgets::Button(QStringLiteral("workspace_preview_retry"),
                                 widgets::ButtonStyle::tonal, QString()))
    , _noPreviewText(centredText(QStringLiteral("workspace_no_preview"), TextStyle::bodyMedium,
                                 ColorRole::onSurfaceVariant))
    , _generate(new widgets::Button(QStringLiteral("workspace_generate_preview"),
                                    widgets::ButtonStyle::tonal, QString()))
    , _zoomView(new WorkspaceZoomView)
    , _canvasSpinner(new widgets::ProgressSpinner(scheduler))
    , _highlight(new DropHighlight(this)) {
    setObjectName(QStringLiteral("workspace_preview_area"));
    setAcceptDrops(true);

    _emptyPage = centredColumn(
        ThemedLabel::glyph(QStringLiteral("workspace_empty_icon"),
                           QStringLiteral("add_photo_alternate"), 48, ColorRole::onSurfaceVariant),
        {_emptyTitle, _emptyHint, _emptyImport});
    // A second spinner beside _canvasSpinner, since a widget can sit on one page only.
    auto* spinner = new widgets::ProgressSpinner(scheduler);
    spinner->setFixedSize(32, 32);
    _loadingPage = centredColumn(nullptr, {spinner, _loadingText});
    _errorPage =
        centredColumn(ThemedLabel::glyph(QStringLiteral("workspace_preview_error_icon"),
                                         QStringLiteral("error_outline"), 40, ColorRole::error),
                      {_errorText, _retry});
    _noPreviewPage =
        centredColumn(ThemedLabel::glyph(QStringLiteral("workspace_no_preview_icon"),
                                         QStringLiteral("image"), 40, ColorRole::onSurfaceVariant),
                      {_noPreviewText, _generate});

    _canvasPage = new QWidget;
    auto* overCanvas = new QGridLayout(_canvasPage);
    overCanvas->setContentsMargins(0, 0, 0, 0);
    overCanvas->addWidget(_zoomView, 0, 0);
    _canvasSpinner->setObjectName(QStringLiteral("workspace_preview_rendering"));
    _canvasSpinner->setFixedSize(24, 24);
    // Clear of the corner, and never in the way of a drag or a pan.
    auto* corner = new QWidget;
    corner->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* cornerLayout = new QVBoxLayout(corner);
    cornerLayout->setContentsMargins(8, 8, 8, 8);
    cornerLayout->addWidget(_canvasSpinner);
    // The same grid cell as the zoom view, so the two overlap. The corner is added later and
    // therefore lies on top, and the alignment keeps it at its own size instead of stretching it
    // over the canvas.
    overCanvas->addWidget(corner, 0, 0, Qt::AlignTop | Qt::AlignRight);

    for (QWidget* page : {_emptyPage, _loadingPage, _errorPage, _noPreviewPage, _canvasPage}) {
        _pages->addWidget(page);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(_pages);
    _highlight->hide();

    connect(_emptyImport, &QPushButton::clicked, this, &WorkspacePreviewArea::importRequested);
    connect(_retry, &QPushButton::clicked, this, [this] { generate(true); });
    connect(_generate, &QPushButton::clicked, this, [this] { generate(true); });

    LayoutPreviewCanvas* shown = _zoomView->canvas();
    // While the rectangle is being changed only the settings follow. A new preview is asked for
    // once, on the commit below.
    connect(shown, &LayoutPreviewCanvas::rectChanged, this, [this](LayoutPreviewRect rect) {
        _settings.setImageRectMM(rect.x, rect.y, rect.width, rect.height, true);
    });
    connect(shown, &LayoutPreviewCanvas::rectCommitted, this, [this] {
        // The commit comes first because generate() passes on the settings as they stand at that
        // moment.
        _settings.commitImageRect();
        generate(false);
    });
    connect(shown, &LayoutPreviewCanvas::painted, this,
            [this] { ++_state.previewPlanes().softProofDiagnostics().paints; });
    // _shown is still empty here, so this sets the fixed texts without a rebuild. The sync() after
    // it then does the first rebuild.
    retranslate();
    sync();
}

LayoutPreviewCanvas* WorkspacePreviewArea::canvas() const {
    return _zoomView->canvas();
}

// rebuild() switches the spinner by the loading state alone, whichever page is current, so the
// content has to be checked too. isHidden() looks at the spinner's own flag and gives the same
// answer while the area itself is not on screen.
bool WorkspacePreviewArea::renderingOverCanvas() const {
    return _content == Content::canvas && !_canvasSpinner->isHidden();
}

void WorkspacePreviewArea::generate(bool force) {
    _state.previewPlanes().generatePreview(_settings.settings(), force);
}

// The snapshot that sync() compares. An input that rebuild() starts to use must be added here, or
// a change of that input alone would leave the old content on screen. activeIndex is not read by
// rebuild(), but its change still causes one.
WorkspacePreviewArea::Selected WorkspacePreviewArea::select() const {
    Selected selected;
    const models::PreviewPlanes& planes = _state.previewPlanes();
    selected.colorKey = imageKey(planes.colorPreviewImage());
    selected.whiteKey = imageKey(planes.whitePreviewImage());
    selected.error = planes.previewError();
    selected.loading = planes.previewLoading();
    selected.mode = planes.previewMode();
    selected.unitSystem = _state.unitSystem();
    selected.activeIndex = _jobs.activeJobIndex();
    selected.count = _jobs.jobs().size();
    selected.layout = _settings.settings().layoutSnapshot();
    return selected;
}

void WorkspacePreviewArea::sync() {
    Selected selected = select();
    // An empty _shown differs from every snapshot, so the first call always rebuilds.
    if (selected != _shown) {
        _shown = std::move(selected);
        rebuild();
    }
}

// Needs _shown to be set, which both callers ensure.
void WorkspacePreviewArea::rebuild() {
    const Selected& shown = *_shown;
    const models::PreviewPlanes& planes = _state.previewPlanes();
    const std::optional<QImage> active = planes.activePreviewImage();
    // The order of the tests decides. No jobs wins over everything, and an available plane wins
    // over loading and error. With loading set and a plane present the result is canvas with the
    // small spinner; with loading and an error but no plane it is loading.
    if (shown.count == 0) {
        _content = Content::empty;
    } else if (shown.loading && !active) {
        _content = Content::loading;
    } else if (shown.error && !active) {
        _content = Content::error;
    } else if (!active) {
        _content = Content::noPreview;
    } else {
        _content = Content::canvas;
    }
    const l10n::AppStrings texts = l10n::AppStrings::current();
    // The text has to be set before its height is measured below.
    _errorText->setText(shown.error ? texts.nativeStatus(*shown.error) : QString());
    // A centred item takes its size hint, which knows nothing of the fixed width: without this
    // a message of more than one line is cut to its first. Without a message it needs no
    // height (a label that never had text has none for a width: -1).
    _errorText->setMinimumHeight(shown.error ? _errorText->heightForWidth(kMessageWidth) : 0);
    _canvasSpinner->setVisible(shown.loading);
    if (_content == Content::canvas) {
        LayoutPreviewState state;
        state.layout = shown.layout;
        state.colorImage = planes.colorPreviewImage();
        state.whiteImage = planes.whitePreviewImage();
        // Converted by number, so both enums must keep their values in the same order.
        state.displayMode = LayoutPreviewDisplayMode(int(shown.mode));
        state.unitLabel = texts.unitMm();
        state.unitSystem = shown.unitSystem;
        canvas()->setState(std::move(state));
    }
    // Indexed by Content, so the order must be that of the enum: noPreview is 3 and picks
    // _noPreviewPage.
    QWidget* pages[] = {_emptyPage, _loadingPage, _errorPage, _noPreviewPage, _canvasPage};
    _pages->setCurrentWidget(pages[int(_content)]);
    // The stacked layout raises the page it makes current, which would otherwise cover a highlight
    // that is showing.
    _highlight->raise();
}

void WorkspacePreviewArea::retranslate() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    _emptyTitle->setText(texts.importToStart());
    _emptyHint->setText(texts.dropOrImport());
    _emptyImport->setText(texts.importFile());
    _loadingText->setText(texts.generatingPreview());
    _retry->setText(texts.retry());
    _noPreviewText->setText(texts.noPreview());
    _generate->setText(texts.generatePreview());
    // The new words may need another width, so the layouts have to ask the buttons for their size
    // again.
    for (widgets::Button* button : {_emptyImport, _retry, _generate}) {
        button->updateGeometry();
    }
    // Not sync(): the models have not changed, so it would find nothing to do, yet the error
    // message and the canvas's unit label depend on the language.
    if (_shown) {
        rebuild();
    }
}

void WorkspacePreviewArea::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void WorkspacePreviewArea::resizeEvent(QResizeEvent* event) {
    // No layout holds the highlight, so it follows the area's size here.
    _highlight->setGeometry(rect());
    QWidget::resizeEvent(event);
}

// Only the presence of URLs is tested here. Whether one of them is a local file is decided in
// dropEvent().
void WorkspacePreviewArea::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDragging(true);
}

void WorkspacePreviewArea::dragMoveEvent(QDragMoveEvent* event) {
    // Move events come only after dragEnterEvent() has accepted the drag, so its data needs no
    // second look.
    event->acceptProposedAction();
}

void WorkspacePreviewArea::dragLeaveEvent(QDragLeaveEvent* event) {
    setDragging(false);
    event->accept();
}

void WorkspacePreviewArea::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the highlight has to be ended here as well.
    setDragging(false);
    event->acceptProposedAction();
    // Only files on this computer can be imported; the rest of a drop is ignored.
    for (const QUrl& url : event->mimeData()->urls()) {
        // The first match ends the search: a drop of a web link and two files reports the first
        // file only.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            emit fileDropped(url.toLocalFile());
            return;
        }
    }
}

void WorkspacePreviewArea::setDragging(bool dragging) {
    // Without this a repeated call would start the fade over.
    if (dragging == _dragging) {
        return;
    }
    _dragging = dragging;
    // The fade starts from the strength drawn now, so a drag that leaves halfway fades out from
    // 0.5 instead of jumping to 1 first.
    _decorationFrom = _decoration;
    _decorationStart = _scheduler.now();
    _highlight->raise();
    _decorationFrames = _scheduler.every(core::Duration(16), [this] { animateDecoration(); });
    // Draws the first step at once instead of waiting for the first tick.
    animateDecoration();
}

// Moves in a straight line from _decorationFrom to the target, by the time passed and not by the
// number of ticks. Fading out from 0.5, 50 of 200 ms give a progress of 0.25 and a strength of
// 0.375.
void WorkspacePreviewArea::animateDecoration() {
    const double elapsed =
        std::chrono::duration<double, std::milli>(_scheduler.now() - _decorationStart).count();
    // A late tick, say at 210 ms, is held at 1, so the strength ends exactly on its target and the
    // timer is cancelled.
    const double progress = std::clamp(elapsed / double(kDecorationAnimation.count()), 0.0, 1.0);
    const double target = _dragging ? 1 : 0;
    _decoration = _decorationFrom + (target - _decorationFrom) * progress;
    // The cast holds because the constructor puts a DropHighlight here and nothing replaces it.
    // The header knows it only as a QWidget, as the class is local to the .cpp.
    static_cast<DropHighlight*>(_highlight)->setStrength(_decoration);
    if (progress >= 1) {
        _decorationFrames.cancel();
    }
}

}  // namespace vesk::workspace
