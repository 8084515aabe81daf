// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/shell/app_navigation_rail.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "l10n/app_strings.h"
#include "widgets/button.h"
#include "widgets/glyphs.h"
#include "widgets/state_layer.h"
#include "widgets/theme.h"

namespace vesk::shell {

using route::AppDestination;
using widgets::ColorRole;
using widgets::Theme;

namespace {

// Draws the rail of destinations and turns clicks on it into signals. A click selects nothing by
// itself: the rail puts its check marks back, emits destinationSelected() and leaves it to its
// owner to call setSelected(). The stored destination and the marked button can differ, because a
// destination whose button is hidden is shown as Workspace. setMaintenanceVisible() therefore
// works out the marks again, and retranslate() fills in the texts, for the first time at the end
// of the constructor.
constexpr int kIndicatorWidth = 56;
constexpr int kIndicatorHeight = 32;
constexpr int kGlyphSize = 24;

// The value is an index into _destinations, which has three places, so the destinations have to
// keep the values 0 to 2.
int indexOf(AppDestination destination) {
    return static_cast<int>(destination);
}

// The rail's own hairline, inset on both sides.
class RailDivider final : public QWidget {
public:
    explicit RailDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    // On the 96-pixel rail the two insets of 12 leave a line of 72 pixels.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect().adjusted(12, 0, -12, 0),
                         Theme::current().color(ColorRole::outlineVariant));
    }
};

}  // namespace

NavigationDestination::NavigationDestination(const QString& objectName, const QString& glyphName,
                                             QWidget* parent)
    : QAbstractButton(parent), _glyph(widgets::glyphText(glyphName)) {
    setObjectName(objectName);
    setCheckable(true);
    // Off, so that setSelected() can set the three marks one by one: Qt refuses to uncheck the
    // checked button of an exclusive group.
    setAutoExclusive(false);
    // Reached by Tab but not by a click, so pressing a destination does not take the focus from
    // the page.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(widgets::TextStyle::labelMedium));
}

void NavigationDestination::setLabel(const QString& label) {
    // Down to a size that still reads; only a label longer than that is elided.
    constexpr int smallestPx = 10;
    // Starts from the theme's font each time, so a short text that follows a long one gets the
    // full size back. The room is 96 - 4 = 92 pixels: a label 100 pixels wide loses one pixel of
    // font size per pass until it fits or the size is down to 10.
    QFont font = Theme::font(widgets::TextStyle::labelMedium);
    while (font.pixelSize() > smallestPx &&
           QFontMetrics(font).horizontalAdvance(label) > sizeHint().width() - 4) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    setFont(font);
    setText(label);
}

void NavigationDestination::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::current();
    const bool selected = isChecked();
    // The pill is centred at the top: in a width of 96 it starts at (96 - 56) / 2 = 20, and its
    // radius of 16 makes the ends half circles. The label below starts at 32 + 4 = 36, which
    // leaves it 20 of the 56 pixels.
    const QRectF indicator((width() - kIndicatorWidth) / 2.0, 0, kIndicatorWidth, kIndicatorHeight);
    QPainterPath pill;
    pill.addRoundedRect(indicator, kIndicatorHeight / 2.0, kIndicatorHeight / 2.0);
    if (selected) {
        painter.fillPath(pill, theme.color(ColorRole::secondaryContainer));
    }
    const QColor content =
        theme.color(selected ? ColorRole::onSecondaryContainer : ColorRole::onSurfaceVariant);
    // Painted after the fill and before the glyph, so the layer tints the pill without covering
    // the icon.
    widgets::StateLayer::paint(painter, pill, content, widgets::StateLayer::of(*this));
    if (hasFocus() && _keyboardFocus) {
        painter.setPen(QPen(theme.color(ColorRole::secondary), 2));
        painter.drawPath(pill);
    }
    painter.setPen(content);
    painter.setFont(widgets::glyphFont(kGlyphSize));
    painter.drawText(indicator, Qt::AlignCenter, _glyph);

    // Back from the glyph font to the button's own, which setLabel() may have made smaller;
    // fontMetrics() below measures with that same font.
    painter.setFont(font());
    painter.setPen(theme.color(selected ? ColorRole::onSurface : ColorRole::onSurfaceVariant));
    const QRect label(0, kIndicatorHeight + 4, width(), height() - kIndicatorHeight - 4);
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, width()));
}

void NavigationDestination::focusInEvent(QFocusEvent* event) {
    // Focus that returns for another reason, such as the window being activated again, clears the
    // flag and shows no ring. The flag is set before the base handler, which asks for the repaint.
    _keyboardFocus =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

AppNavigationRail::AppNavigationRail(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("navigation-rail"));
    setFixedWidth(kWidth);
    const struct {
        AppDestination destination;
        const char* name;
        const char* glyph;
    } destinations[] = {
        {AppDestination::home, "nav-home", "home"},
        {AppDestination::workspace, "nav-workspace", "dashboard"},
        {AppDestination::maintenance, "nav-maintenance", "build"},
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(12);
    for (const auto& entry : destinations) {
        auto* button =
            new NavigationDestination(QLatin1String(entry.name), QLatin1String(entry.glyph), this);
        // Stored by enum value, while the layout follows the order of the table.
        _destinations[indexOf(entry.destination)] = button;
        layout->addWidget(button, 0, Qt::AlignHCenter);
        connect(button, &QAbstractButton::clicked, this, [this, destination = entry.destination] {
            // A click toggles a checkable button; the rail decides what is selected.
            setSelected(_selected);
            // Sent after the marks are back, so a listener that calls setSelected() from its slot
            // has the last word.
            emit destinationSelected(destination);
        });
    }
    layout->addSpacing(4);
    layout->addWidget(new RailDivider(this));
    layout->addSpacing(4);
    _settings =
        new widgets::IconButton(QStringLiteral("settings_button"), QStringLiteral("settings"),
                                QString(), widgets::ButtonStyle::text, this);
    _about = new widgets::IconButton(QStringLiteral("about_button"), QStringLiteral("info_outline"),
                                     QString(), widgets::ButtonStyle::text, this);
    layout->addWidget(_settings, 0, Qt::AlignHCenter);
    layout->addWidget(_about, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(_settings, &QAbstractButton::clicked, this, &AppNavigationRail::settingsRequested);
    connect(_about, &QAbstractButton::clicked, this, &AppNavigationRail::aboutRequested);

    setMaintenanceVisible(false);
    setSelected(AppDestination::home);
    retranslate();
}

NavigationDestination* AppNavigationRail::destinationButton(AppDestination destination) const {
    return _destinations[indexOf(destination)];
}

void AppNavigationRail::setSelected(AppDestination destination) {
    // Kept even when the rail cannot show it: with Maintenance chosen but hidden, Workspace is
    // marked, and the mark moves over once setMaintenanceVisible(true) runs.
    _selected = destination;
    // isHidden() tells whether the button itself was hidden; isVisible() would be false for all of
    // them while the window is not on screen yet.
    const bool listed = !destinationButton(destination)->isHidden();
    const AppDestination shown = listed ? destination : AppDestination::workspace;
    for (int i = 0; i < 3; ++i) {
        _destinations[i]->setChecked(i == indexOf(shown));
    }
}

void AppNavigationRail::setMaintenanceVisible(bool visible) {
    destinationButton(AppDestination::maintenance)->setVisible(visible);
    // Runs after the visibility has changed, since setSelected() reads it to choose the button to
    // mark.
    setSelected(_selected);
}

void AppNavigationRail::retranslate() {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    destinationButton(AppDestination::home)->setLabel(strings.home());
    destinationButton(AppDestination::workspace)->setLabel(strings.workspace());
    destinationButton(AppDestination::maintenance)->setLabel(strings.maintenance());
    for (NavigationDestination* button : _destinations) {
        // text() is the whole label, as it is elided only while painting, so assistive tools get
        // it uncut.
        button->setAccessibleName(button->text());
        button->update();
    }
    _settings->setAccessibleLabel(strings.settings());
    _about->setAccessibleLabel(strings.about());
}

void AppNavigationRail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::current().color(ColorRole::surfaceContainerLow));
}

}  // namespace vesk::shell
