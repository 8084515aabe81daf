// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/glyphs.h"

#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QtDebug>

#include "core/errors.h"

namespace vesk::widgets {

namespace {

// Turns glyph names into code points, text, fonts and icons. A name is looked up in a hash filled
// from the included table, and glyphText() throws on a miss, so the icon engine that glyphIcon()
// builds holds text whose name was found. The engine keeps the colour or role unresolved and works
// out colour, opacity and font size when it paints. The hash and the font family are
// function-local statics, built on first use and then shared.
struct GlyphEntry {
    const char* name;
    char32_t codepoint;
};

constexpr GlyphEntry glyphEntries[] = {
#include "widgets/glyph_codepoints.inc"
};

const QHash<QString, char32_t>& glyphTable() {
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> hash;
        hash.reserve(static_cast<qsizetype>(std::size(glyphEntries)));
        for (const GlyphEntry& entry : glyphEntries) {
            hash.insert(QString::fromLatin1(entry.name), entry.codepoint);
        }
        return hash;
    }();
    return table;
}

const QString& glyphFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/vesk/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A negative id means the font did not load. The list is checked as well, because first()
        // needs at least one entry.
        if (id < 0 || families.isEmpty()) {
            // The same font is installed system-wide by the package the build took it from.
            qWarning("The bundled icon font could not be loaded; using the installed one");
            return QStringLiteral("Material Icons");
        }
        return families.first();
    }();
    return family;
}

class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(QString text, std::variant<ColorRole, QColor> color)
        : _text(std::move(text)), _color(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = std::holds_alternative<QColor>(_color)
                           ? std::get<QColor>(_color)
                           : Theme::current().color(std::get<ColorRole>(_color));
        if (mode == QIcon::Disabled) {
            // Scales the colour's own alpha instead of replacing it, so a colour at 0.5 ends at
            // 0.19 and not at 0.38.
            color.setAlphaF(color.alphaF() * 0.38f);
        }
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setPen(color);
        // The shorter side sets the size, so a 24 by 16 rectangle gets a 16-pixel glyph, centred.
        painter->setFont(glyphFont(std::min(rect.width(), rect.height())));
        painter->drawText(rect, Qt::AlignCenter, _text);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new QPixmap has undefined contents; without the fill, stray pixels could show around
        // the glyph.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new GlyphIconEngine(_text, _color); }
    QString key() const override { return QStringLiteral("vesk-glyph"); }

private:
    QString _text;
    std::variant<ColorRole, QColor> _color;
};

}  // namespace

std::optional<char32_t> glyphCodepoint(QStringView name) {
    const auto& table = glyphTable();
    const auto found = table.constFind(name.toString());
    if (found == table.cend()) {
        return std::nullopt;
    }
    return *found;
}

QString glyphText(QStringView name) {
    const std::optional<char32_t> codepoint = glyphCodepoint(name);
    if (!codepoint) {
        throw core::RangeError(QStringLiteral("the icon font has no glyph named \"%1\"").arg(name));
    }
    // A code point above U+FFFF becomes two QChars, so the text may be longer than one unit.
    return QString::fromUcs4(&*codepoint, 1);
}

QFont glyphFont(int pixelSize) {
    QFont font(glyphFamily());
    // Qt requires a pixel size above zero; an empty icon rectangle would otherwise ask for 0.
    font.setPixelSize(std::max(1, pixelSize));
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QIcon glyphIcon(QStringView name, std::variant<ColorRole, QColor> color) {
    return QIcon(new GlyphIconEngine(glyphText(name), color));
}

}  // namespace vesk::widgets
