// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/theme.h"

#include <QApplication>

#include "core/errors.h"

namespace vesk::widgets {

namespace {

// Holds the colour table and serves it as four fixed themes, one of which is current for the whole
// process. Theme::of() turns the table's rows into one column per theme on first use, and apply()
// selects one of them. It sets the current theme before the application palette, because widgets
// that react to the palette change read their colours through current(). Fonts depend on the text
// style and the application font, not on the theme.
struct RoleRow {
    const char* name;
    std::array<QRgb, 4> argb;  // standard light, standard dark, failure light, failure dark
};

// Each VESK_COLOR_ROLE entry of the included table expands to one row, its role turned into the
// name string and its remaining arguments into the four colours.
constexpr RoleRow roleRows[] = {
#define VESK_COLOR_ROLE(role, ...) {#role, {__VA_ARGS__}},
#include "widgets/theme_table.inc"
#undef VESK_COLOR_ROLE
};
// Checks the count alone. Rows are looked up by the numeric value of ColorRole, so their order has
// to match the enum as well.
static_assert(std::size(roleRows) == colorRoleCount);

// Gives the index into both RoleRow::argb and the array in Theme::of(), so all three must keep the
// same order. The startup failure seed in the dark gives 2 + 1 = 3, the last column.
int columnOf(ThemeSeed seed, Brightness brightness) {
    return (seed == ThemeSeed::standard ? 0 : 2) + (brightness == Brightness::light ? 0 : 1);
}

// Null until the first apply(); after that it points into the static array of Theme::of(), which
// outlives its users' references during normal running.
const Theme* currentTheme = nullptr;

}  // namespace

QString colorRoleName(ColorRole role) {
    return QString::fromLatin1(roleRows[static_cast<int>(role)].name);
}

// A linear search for an exact, case-sensitive match; an unknown name gives nullopt.
std::optional<ColorRole> colorRoleFromName(QStringView name) {
    for (int i = 0; i < colorRoleCount; ++i) {
        if (name == QLatin1String(roleRows[i].name)) {
            return static_cast<ColorRole>(i);
        }
    }
    return std::nullopt;
}

// Mixes each channel separately and returns an opaque colour, ignoring the alpha of both inputs.
// From 255 towards 0 at 0.38 a channel becomes 255 - 96.9 = 158.1, rounded to 158.
QColor blended(const QColor& base, const QColor& color, qreal opacity) {
    const auto mix = [opacity](int from, int to) { return qRound(from + (to - from) * opacity); };
    return QColor(mix(base.red(), color.red()), mix(base.green(), color.green()),
                  mix(base.blue(), color.blue()));
}

const Theme& Theme::of(ThemeSeed seed, Brightness brightness) {
    // Built once, on the first call, so the references handed out stay valid and repeated calls
    // for one theme return the same object.
    static const auto themes = [] {
        std::array<std::array<QRgb, colorRoleCount>, 4> columns{};
        for (int row = 0; row < colorRoleCount; ++row) {
            for (int column = 0; column < 4; ++column) {
                columns[column][row] = roleRows[row].argb[column];
            }
        }
        return std::array<Theme, 4>{
            Theme(ThemeSeed::standard, Brightness::light, columns[0]),
            Theme(ThemeSeed::standard, Brightness::dark, columns[1]),
            Theme(ThemeSeed::startupFailure, Brightness::light, columns[2]),
            Theme(ThemeSeed::startupFailure, Brightness::dark, columns[3]),
        };
    }();
    return themes[columnOf(seed, brightness)];
}

const Theme& Theme::current() {
    return currentTheme ? *currentTheme : standard(Brightness::light);
}

void Theme::apply(const Theme& theme) {
    // Looks the theme up again by seed and brightness instead of keeping the argument's address,
    // so a caller may pass a temporary copy.
    currentTheme = &of(theme.seed(), theme.brightness());
    QApplication::setPalette(theme.palette());
}

QColor Theme::color(ColorRole role) const {
    // fromRgba keeps the alpha stored in the table, where building from a plain QRgb would make
    // the colour opaque.
    return QColor::fromRgba(_colors[static_cast<int>(role)]);
}

QColor Theme::color(QStringView roleName) const {
    const std::optional<ColorRole> role = colorRoleFromName(roleName);
    if (!role) {
        // A misspelt name throws here instead of falling back to some colour.
        throw core::RangeError(QStringLiteral("no colour role named \"%1\"").arg(roleName));
    }
    return color(*role);
}

QPalette Theme::palette() const {
    using R = ColorRole;
    const QColor surface = color(R::surface);
    const QColor onSurface = color(R::onSurface);
    QPalette p;
    // Writes the active, inactive and disabled groups together, so the disabled overrides further
    // down must come after these calls or they would be overwritten.
    const auto set = [&p](QPalette::ColorRole role, const QColor& value) {
        p.setColor(QPalette::All, role, value);
    };
    set(QPalette::Window, surface);
    set(QPalette::WindowText, onSurface);
    // Text fields and check boxes fill with Base: white on the light surface, and in the dark
    // the highest container, since the styles' frames vanish against a dark surface.
    set(QPalette::Base, color(_brightness == Brightness::light ? R::surfaceContainerLowest
                                                               : R::surfaceContainerHighest));
    set(QPalette::AlternateBase, color(R::surfaceContainerLow));
    set(QPalette::Text, onSurface);
    set(QPalette::PlaceholderText, color(R::onSurfaceVariant));
    set(QPalette::Button, color(R::surfaceContainerHigh));
    set(QPalette::ButtonText, onSurface);
    set(QPalette::BrightText, color(R::onPrimary));
    set(QPalette::Highlight, color(R::primary));
    set(QPalette::HighlightedText, color(R::onPrimary));
    set(QPalette::Link, color(R::primary));
    set(QPalette::LinkVisited, color(R::tertiary));
    set(QPalette::ToolTipBase, color(R::inverseSurface));
    set(QPalette::ToolTipText, color(R::onInverseSurface));
    set(QPalette::Light, color(R::surfaceContainerLowest));
    set(QPalette::Midlight, color(R::surfaceContainerLow));
    set(QPalette::Mid, color(R::outlineVariant));
    set(QPalette::Dark, color(R::outline));
    set(QPalette::Shadow, color(R::shadow));
    // Disabled content is on-surface at 38 % and disabled containers at 12 %, both flattened
    // over the surface so styles that ignore alpha show them alike.
    const QColor disabledContent = blended(surface, onSurface, 0.38);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                            QPalette::PlaceholderText, QPalette::HighlightedText}) {
        p.setColor(QPalette::Disabled, role, disabledContent);
    }
    // Button and highlight fills share one disabled shade, so a disabled selection stays visible
    // without the primary colour.
    p.setColor(QPalette::Disabled, QPalette::Button, blended(surface, onSurface, 0.12));
    p.setColor(QPalette::Disabled, QPalette::Highlight, blended(surface, onSurface, 0.12));
    // Disabled fields take the surface colour and so lose the fill that sets enabled ones apart
    // from the window.
    p.setColor(QPalette::Disabled, QPalette::Base, surface);
    return p;
}

QFont Theme::font(TextStyle style) {
    struct Spec {
        int pixelSize;
        QFont::Weight weight;
    };
    // The switch has no default, which lets compilers warn when a new style has no case; the
    // return after it covers values outside the enum.
    const Spec spec = [style]() -> Spec {
        switch (style) {
            case TextStyle::headlineSmall:
                return {24, QFont::Normal};
            case TextStyle::titleLarge:
                return {22, QFont::Normal};
            case TextStyle::titleMedium:
                return {16, QFont::Medium};
            case TextStyle::bodyLarge:
                return {16, QFont::Normal};
            case TextStyle::bodyMedium:
                return {14, QFont::Normal};
            case TextStyle::bodySmall:
                return {12, QFont::Normal};
            case TextStyle::labelLarge:
                return {14, QFont::Medium};
            case TextStyle::labelMedium:
                return {12, QFont::Medium};
        }
        return {14, QFont::Normal};
    }();
    // Starting from the application font keeps its family and other attributes; only size and
    // weight are replaced. The size is in pixels, so it does not scale with the font's point size.
    QFont font = QApplication::font();
    font.setPixelSize(spec.pixelSize);
    font.setWeight(spec.weight);
    return font;
}

}  // namespace vesk::widgets
