// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/vesk_studio_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "l10n/app_language.h"
#include "models_test_support.h"
#include "platform/desktop_color_scheme.h"
#include "widgets/panel_slider_field.h"
#include "widgets/theme.h"

using namespace vesk;
using platform::ColorScheme;

namespace {

class VeskStudioAppTest : public test::ModelsTest {
protected:
    void TearDown() override {
        widgets::Theme::apply(original);
        ModelsTest::TearDown();
    }

    static bool darkPalette() {
        const widgets::Theme& dark = widgets::Theme::standard(widgets::Brightness::dark);
        const bool applied = QApplication::palette() == dark.palette();
        EXPECT_EQ(applied, &widgets::Theme::current() == &dark);
        return applied;
    }

    const widgets::Theme& original = widgets::Theme::current();
    l10n::AppLanguage language;
    platform::DesktopColorScheme desktop{false};
};

TEST_F(VeskStudioAppTest, TheStoredDarkThemeGivesTheDarkPalette) {
    engine.preferences["theme"] = "dark";
    initializeState();
    screens::VeskStudioApp app(*state, language, desktop);
    EXPECT_TRUE(darkPalette());
    state->setThemeMode(models::ThemeMode::light);
    EXPECT_EQ(QApplication::palette(),
              widgets::Theme::standard(widgets::Brightness::light).palette());
}

TEST_F(VeskStudioAppTest, TheSystemThemeFollowsTheDesktop) {
    initializeState();
    ASSERT_EQ(state->themeMode(), models::ThemeMode::system);
    screens::VeskStudioApp app(*state, language, desktop);
    EXPECT_FALSE(darkPalette()) << "light without a preference";
    desktop.setScheme(ColorScheme::dark);
    EXPECT_TRUE(darkPalette());
    desktop.setScheme(ColorScheme::light);
    EXPECT_FALSE(darkPalette());
}

TEST_F(VeskStudioAppTest, TheLocaleIsInstalledOnlyWhenItChanges) {
    initializeState();
    screens::VeskStudioApp app(*state, language, desktop);
    QSignalSpy installed(&language, &l10n::AppLanguage::languageChanged);
    state->refreshStatus();
    state->setUnitSystem("imperial");
    EXPECT_EQ(installed.count(), 0);
    state->setLanguageTag("de");
    EXPECT_EQ(installed.count(), 1);
    EXPECT_EQ(language.locale().language(), "de");
    state->refreshStatus();
    EXPECT_EQ(installed.count(), 1);
}

// One notch of the wheel, down, over the middle of `widget`, delivered as the window system
// delivers it: the application first gives the focus to a control that takes it by the wheel,
// and an event left untaken goes on to the parents, up to the scrolling area.
void wheelDown(QWidget* widget) {
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // As QTest does for its mouse events: sendEvent would mark it synthesised again.
    qApp->notify(widget, &wheel);
}

// Scrolling a form past its controls changes none of them: without the focus a slider, spin
// box or combo box leaves the wheel to the scrolling area; with it, the control takes it.
TEST_F(VeskStudioAppTest, AControlInAScrollingFormTakesTheWheelOnlyWithTheFocus) {
    initializeState();
    screens::VeskStudioApp app(*state, language, desktop);
    QScrollArea area;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* slider = new widgets::PanelSlider;
    slider->setRange(0, 20);
    slider->setValue(5);
    auto* spin = new QSpinBox;
    spin->setValue(5);
    auto* combo = new QComboBox;
    combo->addItems({"a", "b", "c"});
    combo->setCurrentIndex(1);
    const std::initializer_list<QWidget*> controls{slider, spin, combo};
    for (QWidget* control : controls) {
        column->addWidget(control);
        column->addSpacing(600);
    }
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.resize(300, 200);
    area.show();
    QApplication::setActiveWindow(&area);
    const auto value = [&](QWidget* control) {
        if (control == slider) {
            return slider->value();
        }
        return control == spin ? spin->value() : combo->currentIndex();
    };
    for (QWidget* control : controls) {
        const std::string name = control->metaObject()->className();
        control->clearFocus();  // the window gives its first control the focus
        const int before = value(control);
        const int scrolled = area.verticalScrollBar()->value();
        wheelDown(control);
        EXPECT_EQ(value(control), before) << name;
        EXPECT_FALSE(control->hasFocus()) << name << ": the wheel does not take the focus";
        EXPECT_GT(area.verticalScrollBar()->value(), scrolled) << name << ": left to the area";

        control->setFocus();
        wheelDown(control);
        EXPECT_NE(value(control), before) << name;
    }
    // The area's own scroll bar still scrolls it, and the area scrolls what is left to it.
    QScrollBar* bar = area.verticalScrollBar();
    wheelDown(bar);
    EXPECT_GT(bar->value(), 0);
    const int scrolled = bar->value();
    wheelDown(area.viewport());
    EXPECT_GT(bar->value(), scrolled);
}

// Outside a scrolling form too, such as the settings dialog's language, whose choice applies at
// once: a wheel turned over the unfocused drop-down leaves the choice alone.
TEST_F(VeskStudioAppTest, ADropDownOutsideAScrollingFormTakesTheWheelOnlyWithTheFocus) {
    initializeState();
    screens::VeskStudioApp app(*state, language, desktop);
    QWidget dialog;
    auto* combo = new QComboBox(&dialog);
    combo->addItems({"a", "b", "c"});
    combo->setCurrentIndex(1);
    QSignalSpy chosen(combo, &QComboBox::activated);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    combo->clearFocus();
    wheelDown(combo);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_FALSE(combo->hasFocus());

    combo->setFocus();
    wheelDown(combo);
    EXPECT_EQ(combo->currentIndex(), 2);
}

}  // namespace
