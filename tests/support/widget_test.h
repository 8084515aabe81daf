// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// Helpers for tests of widgets on the offscreen platform: find controls by their object names,
// press keys and click, paint into an image and look at its pixels.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QStringList>
#include <QWidget>

#include "support/fake_scheduler.h"

namespace vesk::test {

// The named descendant of `root`, or null.
template <typename T = QWidget>
T* findByName(const QObject* root, const QString& name) {
    return root ? root->findChild<T*>(name) : nullptr;
}

// The named widget in any top-level window (dialogs and popups included), itself or a
// descendant; the first visible one when several carry the name.
template <typename T = QWidget>
T* findInWindows(const QString& name) {
    T* hidden = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* self = qobject_cast<T*>(top);
        T* found = self && top->objectName() == name ? self : top->findChild<T*>(name);
        if (found && found->isVisible()) {
            return found;
        }
        hidden = hidden ? hidden : found;
    }
    return hidden;
}

// Runs what is queued on the event loop, including what that queues in turn.
void processEvents(int rounds = 3);
// Hides every top-level window (dialogs a test left open included), then runs what that queues.
void hideWindows();

// A left click at `at` (the widget's centre when omitted) through the widget's window, so
// modality, stacking and the widget's enabled state apply as they do for a user.
void click(QWidget* widget, QPoint at = QPoint(-1, -1));
void keyClick(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The widget painted into an ARGB32 image at one device pixel per pixel.
QImage grabImage(QWidget& widget);
// The share of pixels in `area` within `tolerance` of `color` in every channel.
double colorShare(const QImage& image, const QRect& area, const QColor& color, int tolerance = 8);
bool nearColor(QColor actual, QColor expected, int tolerance = 8);
// WCAG's relative luminance (0 to 1) and contrast ratio of two colours (1 to 21).
double luminance(const QColor& color);
double contrast(const QColor& a, const QColor& b);
// The pixels of `control` whose colour changes by at least 3:1 when it takes the focus by Tab,
// the least a focus indicator needs against what it replaces.
int focusPixels(QWidget& control);

// What an operator would see as broken text under `root`: each visible label or button whose
// text does not fit its box, and each pair of them whose boxes overlap. Empty when all is well.
QStringList textLayoutFaults(const QWidget& root);

// Each visible widget under `root`, itself included, that paints a text of its cut with an
// ellipsis: a label, a field's floating label, a button's, a menu's or a tab's text. `root` is
// painted first. Empty when every text reads whole, whatever its tool tip says.
QStringList cutTextFaults(QWidget& root);

// Each visible widget under `root` that reaches outside the part of its parent the operator can
// see: the parent's box cut by every ancestor's. The content of a scroll area may run past its
// viewport along an axis it scrolls; whatever lies beyond an axis it does not scroll is out of
// reach. Empty when everything fits.
QStringList overflowFaults(const QWidget& root);

// Writes the widget's image to $VESK_WIDGET_SNAPSHOTS/<name>.png when that variable is set,
// so a developer can look at what a test built.
void saveSnapshot(QWidget& widget, const QString& name);

// The `argument`th argument of the last signal the spy caught.
template <typename T>
T lastArgument(const QSignalSpy& spy, int argument = 0) {
    return spy.isEmpty() ? T() : spy.last().at(argument).value<T>();
}

// A fixture with fake time that leaves no window or deferred deletion behind.
class WidgetTest : public testing::Test {
protected:
    void TearDown() override;

    FakeScheduler scheduler;
};

// The same with a plain 800 × 600 window, shown, for what needs a window to live in.
class WindowTest : public WidgetTest {
protected:
    void SetUp() override {
        window.resize(800, 600);
        window.show();
    }

    QWidget window;
};

}  // namespace vesk::test
