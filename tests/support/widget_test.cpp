// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "support/widget_test.h"

#include <cmath>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include "widgets/text_label.h"

namespace vesk::test {

// Gives widget tests their input, event handling, pixel measurements and layout checks. Input goes
// through QTest, and pixel checks work on a grabbed image with one unit per pixel. The layout
// checks walk the widget tree under a root and return one text per fault, so an empty list means
// nothing was found. They measure sizes as they stand, so the root should be laid out before they
// run.
void processEvents(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        // Qt holds back deleteLater() requests until control returns to a suitable event loop,
        // which a test body does not do, so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void click(QWidget* widget, QPoint at) {
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_NE(widget, nullptr);
    QWidget* top = widget->window();
    ASSERT_NE(top->windowHandle(), nullptr) << "click on a widget whose window was never shown";
    // The point (-1, -1) stands for the widget's centre.
    const QPoint local = at == QPoint(-1, -1) ? widget->rect().center() : at;
    // Sent to the window, not the widget, so the click is dropped where a modal window blocks
    // it and reaches whatever widget lies at that point, as a user's would.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      widget->mapTo(top, local));
}

void keyClick(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    ASSERT_NE(widget, nullptr);
    QTest::keyClick(widget, key, modifiers);
}

QImage grabImage(QWidget& widget) {
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // On a scaled screen the image would otherwise report a logical size different from its pixel
    // count.
    image.setDevicePixelRatio(1);
    return image;
}

// The tolerance is inclusive and holds for each channel by itself: with 8, a red of 200 matches
// 208 but not 209.
bool nearColor(QColor actual, QColor expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

double colorShare(const QImage& image, const QRect& area, const QColor& color, int tolerance) {
    // The share is taken of the part inside the image. If half of the area lies outside and the
    // rest matches, the result is 1, not 0.5.
    const QRect box = area.intersected(image.rect());
    if (box.isEmpty()) {
        return 0;
    }
    qint64 matching = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            matching += nearColor(QColor::fromRgba(image.pixel(x, y)), color, tolerance) ? 1 : 0;
        }
    }
    return static_cast<double>(matching) / (static_cast<double>(box.width()) * box.height());
}

// Undoes the sRGB curve before weighting the channels, giving 0 for black and 1 for white. Alpha
// plays no part.
double luminance(const QColor& color) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int focusPixels(QWidget& control) {
    // A control that already had the focus would look the same in both pictures and count no
    // change.
    control.clearFocus();
    processEvents();
    const QImage before = grabImage(control);
    control.setFocus(Qt::TabFocusReason);
    processEvents();
    EXPECT_TRUE(control.hasFocus()) << control.objectName().toStdString();
    const QImage after = grabImage(control);
    int changed = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            // Counts only changes that are easy to see. White turning into a grey of luminance
            // 0.25 counts, as 1.05 / 0.30 = 3.5; a slight tint does not.
            changed += contrast(before.pixelColor(x, y), after.pixelColor(x, y)) >= 3.0 ? 1 : 0;
        }
    }
    return changed;
}

QStringList cutTextFaults(QWidget& root) {
    // The picture is thrown away; grabbing makes Qt carry out pending layouts, so the texts are
    // judged at their final sizes.
    root.grab();
    QStringList faults;
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (const QWidget* widget : widgets) {
        // Visibility is asked relative to the root, so this also works on a root that is not
        // shown. The root itself is exempt, since it may be hidden.
        if (widget != &root && !widget->isVisibleTo(&root)) {
            continue;
        }
        for (const QString& text : widgets::cutTexts(*widget)) {
            faults << QStringLiteral("%1 \"%2\" is cut").arg(widget->objectName(), text);
        }
    }
    return faults;
}

QStringList textLayoutFaults(const QWidget& root) {
    struct Shown {
        const QWidget* widget;
        QString what;
        QRect box;
    };
    QList<Shown> shown;
    QStringList faults;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root)) {
            continue;
        }
        QString text;
        bool fits = true;
        // Lines below the bottom of the box are lost whatever the tool tip says.
        bool tooShort = false;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            text = label->text();
            // A wrapping label still cannot break its longest word.
            fits = label->wordWrap() ? label->minimumSizeHint().width() <= label->width() &&
                                           label->heightForWidth(label->width()) <= label->height()
                                     : label->sizeHint().width() <= label->width();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            text = button->text();
            // A button that elides its own text says so with a smaller minimum.
            fits = button->minimumSizeHint().width() <= button->width();
            tooShort = button->hasHeightForWidth() &&
                       button->heightForWidth(button->width()) > button->height();
        }
        // Leaves out widgets without text, including those that are neither label nor button, from
        // the overlap check as well.
        if (text.isEmpty()) {
            continue;
        }
        // Cut with an ellipsis on purpose, the whole text in its tool tip.
        fits = (fits || widget->toolTip() == text) && !tooShort;
        const QString what = QStringLiteral("%1 \"%2\"").arg(widget->objectName(), text);
        if (!fits) {
            faults << what + QStringLiteral(" does not fit");
        }
        // Mapped to the root, so boxes from different parents can be compared.
        shown.append({widget, what, QRect(widget->mapTo(&root, QPoint()), widget->size())});
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            // A widget inside another lies over it by design, such as a label placed in a button.
            const bool nested = shown[i].widget->isAncestorOf(shown[j].widget) ||
                                shown[j].widget->isAncestorOf(shown[i].widget);
            // Touching is not overlapping: a box covering columns 0 to 9 does not intersect one
            // starting at 10.
            if (!nested && shown[i].box.intersects(shown[j].box)) {
                faults << shown[i].what + QStringLiteral(" overlaps ") + shown[j].what;
            }
        }
    }
    return faults;
}

namespace {

// The name a fault report gives a widget: its object name, else its class and the first named
// ancestor's.
QString describe(const QWidget& widget) {
    if (!widget.objectName().isEmpty()) {
        return widget.objectName();
    }
    QString name = QString::fromLatin1(widget.metaObject()->className());
    for (const QWidget* up = widget.parentWidget(); up; up = up->parentWidget()) {
        if (!up->objectName().isEmpty()) {
            return name + QStringLiteral(" in ") + up->objectName();
        }
    }
    return name;
}

// Goes down the tree with the rectangle, in root coordinates, in which the parent's children can
// be seen.
void collectOverflow(const QWidget& root, const QWidget& parent, const QRect& seen,
                     QStringList& faults) {
    const auto* scroller = qobject_cast<const QScrollArea*>(parent.parentWidget());
    const bool scrolledContent = scroller && scroller->viewport() == &parent;
    for (const QObject* object : parent.children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        // Child dialogs and popups are windows of their own and are not clipped by their parent.
        if (!child || child->isWindow() || !child->isVisibleTo(&root)) {
            continue;
        }
        const QRect box(child->mapTo(&root, QPoint()), child->size());
        QRect allowed = seen;
        // Content may exceed the viewport along an axis that can scroll. In a 300×200 viewport
        // with the horizontal bar switched off, content of 300×900 passes, while content of
        // 320×900 is reported for its width.
        if (scrolledContent && child == scroller->widget()) {
            if (scroller->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
                allowed.setLeft(box.left());
                allowed.setRight(box.right());
            }
            if (scroller->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
                allowed.setTop(box.top());
                allowed.setBottom(box.bottom());
            }
        }
        // An overflowing widget is reported once; what it holds is judged against its own box.
        const bool overflows = !box.isEmpty() && !allowed.contains(box);
        if (overflows) {
            faults << QStringLiteral("%1 at %2,%3 %4×%5 reaches outside %6 (seen %7,%8 %9×%10)")
                          .arg(describe(*child))
                          .arg(box.x())
                          .arg(box.y())
                          .arg(box.width())
                          .arg(box.height())
                          .arg(describe(parent))
                          .arg(allowed.x())
                          .arg(allowed.y())
                          .arg(allowed.width())
                          .arg(allowed.height());
        }
        // Passing on the clipped box for a widget that overflowed would report its children for
        // the same fault again.
        collectOverflow(root, *child, overflows ? box : box.intersected(allowed), faults);
    }
}

}  // namespace

QStringList overflowFaults(const QWidget& root) {
    QStringList faults;
    // The walk starts with the root's children, so the root itself is never reported.
    collectOverflow(root, root, root.rect(), faults);
    return faults;
}

void saveSnapshot(QWidget& widget, const QString& name) {
    // Without this variable no picture is written, so tests can call this unconditionally.
    const QString folder = qEnvironmentVariable("VESK_WIDGET_SNAPSHOTS");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    grabImage(widget).save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

void hideWindows() {
    // Windows are hidden, not deleted; they still belong to whoever made them.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        top->hide();
    }
    processEvents();
}

void WidgetTest::TearDown() {
    hideWindows();
}

}  // namespace vesk::test
