// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/home/recent_project_card.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>

#include "features/home/home_style.h"
#include "features/home/thumbnail_cache.h"
#include "l10n/app_strings.h"
#include "widgets/glyphs.h"
#include "widgets/state_layer.h"

namespace vesk::home {

namespace {

using widgets::ColorRole;
using widgets::TextStyle;

// Shows one recent project as a tile, with a painted picture or placeholder glyph above two lines
// of child labels. New data enters through setProject(), which stores the record, chooses between
// the opened time and the missing notice, and refits the texts; language and size changes refit
// them as well. Clicks, keys and the context menu end in signals, so opening, revealing and
// removing are left to the receivers. Pictures come from the shared ThumbnailCache, and the tile
// drops its former picture there when its thumbnail path changes.
constexpr int kPadding = 12;
constexpr int kNameHeight = 22;
constexpr int kLineHeight = 20;
constexpr int kLineGap = 2;
constexpr qreal kRadius = 12;
constexpr int kPlaceholderGlyph = 48;

// Icons of 18 pixels in the menu.
class MenuStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_SmallIconSize) {
            return 18;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// One style serves all the menus and is never deleted: setStyle() takes no ownership, so the style
// must outlive each menu that uses it.
QStyle& menuStyle() {
    static auto* style = new MenuStyle;
    return *style;
}

// Entries 48 pixels high on the theme's menu container.
QString menuStyleSheet() {
    const widgets::Theme& theme = widgets::Theme::current();
    const QColor container = theme.color(ColorRole::surfaceContainer);
    // Mixed into the container colour beforehand, because name() writes #RRGGBB without alpha and
    // a translucent colour would turn opaque in the sheet.
    const QColor hover = widgets::blended(container, theme.color(ColorRole::onSurface),
                                          widgets::StateLayer::hovered);
    return QStringLiteral(
               "QMenu { background: %1; border: 1px solid %2; padding: 4px 0; }"
               "QMenu::item { min-height: 48px; padding: 0 28px 0 16px; color: %3; }"
               "QMenu::item:selected { background: %4; }"
               "QMenu::icon { padding-left: 16px; }")
        .arg(container.name(), theme.color(ColorRole::outlineVariant).name(),
             theme.color(ColorRole::onSurface).name(), hover.name());
}

}  // namespace

RecentProjectCard::RecentProjectCard(const RecentProject& project, int index, QWidget* parent)
    : QWidget(parent), _project(project), _index(index) {
    setObjectName(QStringLiteral("recent-project-card-%1").arg(index));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);

    _name = widgets::makeTextLabel(this, QStringLiteral("recent-project-name-%1").arg(index),
                                   TextStyle::titleMedium);
    _opened = widgets::makeTextLabel(this, QStringLiteral("recent-project-opened-%1").arg(index),
                                     TextStyle::bodySmall);
    // Glyph and text share one parent, so the notice is shown, hidden and placed as a single
    // piece.
    _missing = new QWidget(this);
    _missing->setObjectName(QStringLiteral("recent-project-missing-%1").arg(index));
    _missingGlyph = widgets::makeGlyphLabel(_missing, QStringLiteral("link_off"), 16);
    _missingText = widgets::makeTextLabel(_missing, QString(), TextStyle::bodySmall);
    auto* row = new QHBoxLayout(_missing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(_missingGlyph);
    row->addWidget(_missingText, 1);

    applyColors();
    // Needs the labels created above. _project already holds this record, so setProject() sees no
    // change of thumbnail path and evicts nothing.
    setProject(project);
}

void RecentProjectCard::setProject(const RecentProject& project) {
    const QString previous = _project.thumbnailPath;
    // Compared before _project is overwritten. Going from a.png to b.png evicts a.png; a record
    // that keeps a.png, or a tile that had no thumbnail, evicts nothing.
    if (!previous.isEmpty() && previous != project.thumbnailPath) {
        ThumbnailCache::evict({previous});
    }
    _project = project;
    // The opened time and the missing notice occupy the same rectangle, so exactly one of them may
    // be visible.
    _opened->setVisible(project.available);
    _missing->setVisible(!project.available);
    setCursor(project.available ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Must follow the assignment, as it builds the texts from _project.
    retranslate();
    update();
}

// Repeats the conditions by which paintEvent() picks the picture over the placeholder, so the two
// must change together. A file that exists but yields a null image counts as no thumbnail.
bool RecentProjectCard::showsThumbnail() const {
    return _project.available && _project.thumbnailAvailable &&
           !ThumbnailCache::image(_project.thumbnailPath).isNull();
}

void RecentProjectCard::retranslate() {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    _missingText->setText(strings.recentProjectMissing());
    // Carries the full name, while the visible label may be cut short.
    setAccessibleName(_project.name.isEmpty() ? strings.untitled() : _project.name);
    placeTexts();
}

QRect RecentProjectCard::thumbnailArea() const {
    // 12 + 22 + 2 + 20 + 12 = 68 pixels go to the texts, so a tile 200 high leaves 132 for the
    // picture. In a tile lower than 68 the picture area has height 0 rather than a negative one.
    const int textBlock = kPadding + kNameHeight + kLineGap + kLineHeight + kPadding;
    return QRect(0, 0, width(), std::max(0, height() - textBlock));
}

// Each line cut with an ellipsis to the tile's width.
void RecentProjectCard::placeTexts() {
    // bottom() is the last pixel inside the area, hence the 1. In a tile 200 high the name starts
    // at 131 + 1 + 12 = 144 and the second line at 144 + 22 + 2 = 168, ending 12 above the lower
    // edge.
    const int top = thumbnailArea().bottom() + 1 + kPadding;
    const int textWidth = std::max(0, width() - 2 * kPadding);
    _name->setGeometry(kPadding, top, textWidth, kNameHeight);
    // Cut from the record's full name, not from the label's present text; otherwise a tile that
    // grew again would keep its ellipsis.
    _name->setText(_name->fontMetrics().elidedText(
        _project.name.isEmpty() ? l10n::AppStrings::current().untitled() : _project.name,
        Qt::ElideRight, textWidth));
    const QRect second(kPadding, top + kNameHeight + kLineGap, textWidth, kLineHeight);
    _opened->setGeometry(second);
    _opened->setText(
        _opened->fontMetrics().elidedText(_project.localLastOpenedAt(), Qt::ElideRight, textWidth));
    _missing->setGeometry(second);
}

void RecentProjectCard::resizeEvent(QResizeEvent*) {
    placeTexts();
}

void RecentProjectCard::paintEvent(QPaintEvent*) {
    const widgets::Theme& theme = widgets::Theme::current();
    QPainter painter(this);
    const QPainterPath shape = paintCardPlate(painter, rect(), kRadius);

    // The picture sits on its own plate, clipped to the tile's upper corners.
    const QRect area = thumbnailArea();
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(area, theme.color(ColorRole::surfaceContainerHighest));
    // Both flags are checked before the cache is asked, so a missing project shows the placeholder
    // even if its picture is still cached.
    const QImage image = _project.available && _project.thumbnailAvailable
                             ? ThumbnailCache::image(_project.thumbnailPath)
                             : QImage();
    if (!image.isNull()) {
        const QRect inner = area.adjusted(8, 8, -8, -8);
        // Keeps the proportions and also enlarges small pictures. A 1920 × 1080 picture in an
        // inner area of 224 × 124 becomes 220 × 124 and is centred sideways.
        QRect target(QPoint(), image.size().scaled(inner.size(), Qt::KeepAspectRatio));
        target.moveCenter(inner.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    } else {
        painter.setPen(theme.color(ColorRole::outline));
        painter.setFont(widgets::glyphFont(kPlaceholderGlyph));
        painter.drawText(area, Qt::AlignCenter, widgets::glyphText(u"image"));
    }
    // Lifts the clip before the finish: the edge is stroked centred on the outline, so the clip
    // would cut off its outer half.
    painter.restore();

    // Unlike on the action card, the ring shows however focus arrived, a click included.
    paintCardFinish(painter, shape,
                    widgets::StateLayer::opacity(_project.available, false, underMouse()),
                    hasFocus());
}

// Opens on release, and only with the pointer still over the tile, so moving off before letting go
// cancels the click. For an unavailable project the event goes on to QWidget.
void RecentProjectCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        _project.available) {
        emit openRequested(_project.path);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void RecentProjectCard::keyPressEvent(QKeyEvent* event) {
    const bool activate = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                          event->key() == Qt::Key_Space;
    if (activate && event->modifiers() == Qt::NoModifier) {
        if (_project.available) {
            emit openRequested(_project.path);
        }
        // The key counts as handled even when the project is unavailable, so it does not travel on
        // to the parent widget.
        return;
    }
    QWidget::keyPressEvent(event);
}

void RecentProjectCard::contextMenuEvent(QContextMenuEvent* event) {
    showContextMenu(event->globalPos());
}

void RecentProjectCard::showContextMenu(const QPoint& globalPosition) {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    // popup() returns at once, so the menu has to outlive this call. It deletes itself on closing,
    // and the tile, as its parent, deletes it if the tile goes first.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("recent-project-menu-%1").arg(_index));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The style sheet sets no icon size, so that still comes from this style.
    menu->setStyle(&menuStyle());
    menu->setStyleSheet(menuStyleSheet());
    const auto add = [&](const QString& text, const char* glyph, const QString& name,
                         RecentProjectAction action) {
        QAction* entry = menu->addAction(
            widgets::glyphIcon(QString::fromLatin1(glyph), ColorRole::onSurfaceVariant), text);
        // `name` carries a %1 for the index: the remove entry of tile 3 is named
        // recent-project-remove-3.
        entry->setObjectName(name.arg(_index));
        // The tile is the receiver: a tile gone before the choice runs nothing.
        connect(entry, &QAction::triggered, this, [this, menu, action] {
            // Closing comes first, so a receiver that opens a dialog does not do so under an open
            // menu. The deletion on close waits for the event loop, so the running lambda is not
            // destroyed here.
            menu->close();
            run(action);
        });
    };
    add(strings.openContainingFolder(), "folder",
        QStringLiteral("recent-project-show-in-folder-%1"), RecentProjectAction::showInFolder);
    add(strings.removeFromRecent(), "remove_circle_outline",
        QStringLiteral("recent-project-remove-%1"), RecentProjectAction::remove);
    menu->popup(globalPosition);
}

void RecentProjectCard::run(RecentProjectAction action) {
    switch (action) {
        case RecentProjectAction::showInFolder:
            emit showInFolderRequested(_project.path);
            return;
        case RecentProjectAction::remove:
            // Hands over the whole record, so the receiver has the project's name as well as its
            // path.
            emit removeRequested(_project);
            return;
    }
}

void RecentProjectCard::changeEvent(QEvent* event) {
    // The labels keep the colour they were last given and must be tinted again; what paintEvent()
    // draws reads the theme at each paint.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

void RecentProjectCard::applyColors() {
    widgets::tintText(_name, ColorRole::onSurface);
    widgets::tintText(_opened, ColorRole::onSurfaceVariant);
    widgets::tintText(_missingGlyph, ColorRole::error);
    widgets::tintText(_missingText, ColorRole::error);
}

}  // namespace vesk::home
