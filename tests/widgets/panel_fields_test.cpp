// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <algorithm>
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include "support/widget_test.h"
#include "widgets/display_units.h"
#include "widgets/panel_dropdown_field.h"
#include "widgets/panel_number_field.h"
#include "widgets/panel_slider_field.h"

namespace vesk::widgets {
namespace {

// A window with a number field and a second control to move the focus to.
class PanelFieldTest : public vesk::test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        window.layout()->addWidget(other);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    PanelNumberField* numberField(const PanelNumberField::Arguments& arguments) {
        auto* field = new PanelNumberField(QStringLiteral("probe_field"), arguments, &window);
        window.layout()->addWidget(field);
        field->setOnChanged([this](double v) { changed.append(v); });
        field->setOnCommitted([this] { ++committed; });
        return field;
    }

    // Focuses the field, replaces its text as typing does and leaves it.
    static void type(PanelNumberField* field, const QString& text) {
        field->editor()->setFocus();
        field->editor()->selectAll();
        QTest::keyClicks(field->editor(), text);
    }
    void leave() {
        other->setFocus();
        vesk::test::processEvents(1);
    }

    QLineEdit* other = nullptr;
    QList<double> changed;
    int committed = 0;
};

struct CommitCase {
    const char* name;
    PanelNumberField::Arguments arguments;
    std::optional<QString> typed;  // none: visited without typing
    bool byReturn;                 // else by leaving the field
    QString text;                  // afterwards
    std::optional<double> told;
};

void PrintTo(const CommitCase& c, std::ostream* os) {
    *os << c.name;
}

PanelNumberField::Arguments args(double value, double min, double max, int decimals) {
    return {QStringLiteral("Width"), value, min, max, decimals, true};
}

const CommitCase kCommitCases[] = {
    {"not a number is put back", args(5, 0, 10, 1), "abc", true, "5.0", std::nullopt},
    {"infinity is put back", args(5, 0, 10, 1), "1e999", true, "5.0", std::nullopt},
    {"NaN is put back", args(5, 0, 10, 1), "nan", false, "5.0", std::nullopt},
    {"below the range clamps", args(50, 1, 99999, 0), "0", true, "1", 1},
    {"above the range clamps", args(50, 1, 99999, 1), "123456", true, "99999.0", 99999},
    {"blanks and an exponent", args(5, 0, 1000, 1), " 1e2 ", true, "100.0", 100},
    {"leaving commits", args(5, 0, 10, 2), "7.125", false, "7.13", 7.125},
    {"the committed value again only reformats", args(5, 0, 10, 1), "5", true, "5.0", std::nullopt},
    // Visiting never rewrites the value with its rounded text.
    {"10.04 mm visited", args(10.04, 0, 99999, 1), std::nullopt, false, "10.0", std::nullopt},
    {"10 mm shown in inches visited", args(10 / 25.4, 0, 99999, 1), std::nullopt, true, "0.4",
     std::nullopt},
    {"1,000,000 mm² shown in square feet visited", args(1e6 / 92903.04, 0, 99999, 2), std::nullopt,
     false, "10.76", std::nullopt},
    // What the operator types is taken as typed.
    {"the rounded text typed in", args(10 / 25.4, 0, 99999, 1), "0.4", true, "0.4", 0.4},
};

class NumberCommitTest : public PanelFieldTest, public testing::WithParamInterface<CommitCase> {};

TEST_P(NumberCommitTest, Commits) {
    const CommitCase& c = GetParam();
    PanelNumberField* field = numberField(c.arguments);
    if (c.typed) {
        type(field, *c.typed);
    } else {
        field->editor()->setFocus();
        vesk::test::processEvents(1);
    }
    if (c.byReturn) {
        QTest::keyClick(field->editor(), Qt::Key_Return);
    }
    leave();
    EXPECT_EQ(field->text(), c.text);
    if (c.told) {
        ASSERT_EQ(changed.size(), 1);
        EXPECT_DOUBLE_EQ(changed.first(), *c.told);
        EXPECT_EQ(committed, 1);
        EXPECT_DOUBLE_EQ(field->lastCommittedValue(), *c.told);
    } else {
        EXPECT_TRUE(changed.isEmpty());
        EXPECT_EQ(committed, 0);
        EXPECT_DOUBLE_EQ(field->lastCommittedValue(), c.arguments.value);
    }
    // A restored text leaves the caret at its end.
    EXPECT_EQ(field->editor()->cursorPosition(), field->text().size());
}

INSTANTIATE_TEST_SUITE_P(Entries, NumberCommitTest, testing::ValuesIn(kCommitCases));

TEST_F(PanelFieldTest, ARefusedValuePutsTheCallersValueBack) {
    PanelNumberField* field = numberField(args(5, 0, 10, 1));
    QList<double> asked;
    field->setOnValidatedChange([&asked](double v) {
        asked.append(v);
        return false;
    });
    type(field, QStringLiteral("8"));
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_EQ(asked, QList<double>{8});
    EXPECT_TRUE(changed.isEmpty());  // onChanged is not used beside onValidatedChange
    EXPECT_EQ(committed, 0);
    EXPECT_EQ(field->text(), QStringLiteral("5.0"));
    EXPECT_DOUBLE_EQ(field->lastCommittedValue(), 5);
}

TEST_F(PanelFieldTest, TheCallersValueFollowsOnceTheOperatorLeaves) {
    PanelNumberField* field = numberField(args(5, 0, 10, 1));
    // While the field has the focus the operator's typing is kept.
    type(field, QStringLiteral("6"));
    field->setArguments(args(7, 0, 10, 1));
    EXPECT_EQ(field->text(), QStringLiteral("6"));
    // Typing the caller's value: nothing to tell, yet it is taken and committed.
    field->editor()->selectAll();
    QTest::keyClicks(field->editor(), QStringLiteral("7"));
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(committed, 1);
    EXPECT_DOUBLE_EQ(field->lastCommittedValue(), 7);

    // A value passed while the field is only visited shows when it is left.
    field->setArguments(args(9, 0, 10, 1));
    EXPECT_EQ(field->text(), QStringLiteral("7.0"));
    leave();
    EXPECT_EQ(field->text(), QStringLiteral("9.0"));
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(PanelFieldTest, ACallerThatKeepsItsValueGetsItShownAgain) {
    // The caller ignores the entry and passes its unchanged value again: compared with the
    // value last committed (20), not with its previous argument (10), the text follows.
    PanelNumberField* field = numberField(args(10, 0, 100, 1));
    type(field, QStringLiteral("20"));
    leave();
    ASSERT_EQ(changed, QList<double>{20});
    field->setArguments(args(10, 0, 100, 1));
    EXPECT_EQ(field->text(), QStringLiteral("10.0"));
    // The same again changes nothing.
    field->setArguments(args(10, 0, 100, 1));
    EXPECT_EQ(field->text(), QStringLiteral("10.0"));
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(PanelFieldTest, SliderTellsTheFinalValueOnceWhenTheDragEnds) {
    auto* field = new PanelSliderField(
        QStringLiteral("white_choke"),
        {QStringLiteral("White choke"), 0.3, 0, 2, 20,
         [](double v) { return QString::number(v, 'f', 1) + QStringLiteral(" mm"); }, true},
        &window);
    window.layout()->addWidget(field);
    vesk::test::processEvents();
    QList<double> told;
    QList<double> ended;
    field->setOnChanged([&told](double v) { told.append(v); });
    field->setOnChangeEnd([&ended](double v) { ended.append(v); });
    PanelSlider* slider = field->slider();
    EXPECT_EQ(slider->value(), 3);

    // The track's x for a value, the thumb's radius in from either end.
    const auto xOf = [slider](double v) { return qRound(10 + (slider->width() - 20) * v / 2); };
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, {xOf(0.3), y});
    QTest::mouseMove(slider, {xOf(0.8), y});
    // An external value during the drag does not move the thumb.
    field->setArguments({QStringLiteral("White choke"), 1.9, 0, 2, 20,
                         [](double v) { return QString::number(v, 'f', 1); }, true});
    QTest::mouseMove(slider, {xOf(1.2), y});
    EXPECT_TRUE(told.isEmpty());
    EXPECT_NEAR(field->value(), 1.2, 1e-9);
    const QList<QLabel*> texts = field->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const QLabel* t) { return t->text() == QStringLiteral("1.2"); }));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, {xOf(1.2), y});
    ASSERT_EQ(told.size(), 1);
    EXPECT_NEAR(told.first(), 1.2, 1e-9);
    EXPECT_EQ(ended, told);

    // A tap is a drag too; a key moves one step.
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, {xOf(0.5), y});
    EXPECT_EQ(told.size(), 2);
    EXPECT_NEAR(told.last(), 0.5, 1e-9);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(told.size(), 3);
    EXPECT_NEAR(told.last(), 0.6, 1e-9);
    // Passed in while idle, a value moves the thumb and tells nobody.
    field->setArguments({QStringLiteral("White choke"), 1.0, 0, 2, 20, {}, true});
    EXPECT_EQ(slider->value(), 10);
    EXPECT_EQ(told.size(), 3);
}

class PanelDropdownTest : public vesk::test::WindowTest {
protected:
    PanelDropdownField* dropdown(PanelDropdownField::Arguments arguments) {
        auto* field = new PanelDropdownField(QStringLiteral("rotation"), scheduler,
                                             std::move(arguments), &window);
        field->resize(200, field->sizeHint().height());
        field->show();
        field->setOnChanged([this](const QString& v) { chosen.append(v); });
        return field;
    }

    QStringList chosen;
};

const QList<vesk::widgets::DropdownItem> kRotations = {
    {QStringLiteral("0"), QStringLiteral("0°")},
    {QStringLiteral("90"), QStringLiteral("90°")},
    {QStringLiteral("180"), QStringLiteral("180°")}};

TEST_F(PanelDropdownTest, ChoosingAnEntryTellsItsValueAfterTheCurrentEvent) {
    PanelDropdownField* field =
        dropdown({QStringLiteral("Rotation"), QStringLiteral("90"), kRotations, true});
    EXPECT_EQ(field->shownText(), QStringLiteral("90°"));
    vesk::test::click(field);
    QWidget* menu = field->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("panel_dropdown_menu"));
    QStringList names;
    for (const QAbstractButton* entry : menu->findChildren<QAbstractButton*>()) {
        names.append(entry->objectName());
        EXPECT_EQ(entry->width(), 280);
    }
    EXPECT_EQ(names, (QStringList{"panel_dropdown_item_0", "panel_dropdown_item_90",
                                  "panel_dropdown_item_180"}));

    vesk::test::click(vesk::test::findByName(menu, "panel_dropdown_item_180"));
    EXPECT_EQ(field->menu(), nullptr);
    EXPECT_TRUE(chosen.isEmpty());  // not inside the menu's own handling
    scheduler.flush();
    EXPECT_EQ(chosen, QStringList{"180"});
    // The caller owns the value: until it passes the new one the box shows the old.
    EXPECT_EQ(field->shownText(), QStringLiteral("90°"));

    // A second press on the box closes an open menu without choosing.
    field->toggleMenu();
    ASSERT_NE(field->menu(), nullptr);
    field->toggleMenu();
    EXPECT_EQ(field->menu(), nullptr);
    scheduler.flush();
    EXPECT_EQ(chosen.size(), 1);
}

TEST_F(PanelDropdownTest, WhatTheBoxShowsAndWhenItCannotOpen) {
    struct ShownCase {
        QString value;
        QList<vesk::widgets::DropdownItem> items;
        bool enabled;
        QString shown;
        bool opens;
    };
    const ShownCase cases[] = {
        {QStringLiteral("45"), kRotations, true, QStringLiteral("45"), true},
        {QString(), kRotations, true, QStringLiteral("Rotation"), true},
        {QStringLiteral("90"), {}, true, QStringLiteral("90"), false},
        {QStringLiteral("90"), kRotations, false, QStringLiteral("90°"), false},
    };
    for (const ShownCase& c : cases) {
        PanelDropdownField* field =
            dropdown({QStringLiteral("Rotation"), c.value, c.items, c.enabled});
        EXPECT_EQ(field->shownText(), c.shown);
        vesk::test::click(field);
        EXPECT_EQ(field->menu() != nullptr, c.opens) << c.shown.toStdString();
        if (QWidget* menu = field->menu()) {
            menu->close();
        }
        delete field;
    }
}

// The tool tip a hover over `field` raises, or "" when it shows none (the request is then
// ignored and goes on to the parent).
QString hoverTip(QWidget& field) {
    QHelpEvent hover(QEvent::ToolTip, QPoint(20, 20), field.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(&field, &hover);
    return hover.isAccepted() ? QToolTip::text() : QString();
}

TEST_F(PanelDropdownTest, ALabelCutToTheBoxShowsWholeAsTheToolTip) {
    const QString label = QStringLiteral("Standard-Seitenbreite (Millimeter)");
    auto* number = new PanelNumberField(QStringLiteral("page_width"),
                                        {.label = label, .value = 1, .max = 9}, &window);
    auto* menu = dropdown({.label = label, .value = "0", .items = kRotations});
    for (QWidget* field : std::initializer_list<QWidget*>{number, menu}) {
        field->resize(110, field->sizeHint().height());
        field->show();
        EXPECT_EQ(hoverTip(*field), label) << field->objectName().toStdString();
        field->resize(400, field->sizeHint().height());
        EXPECT_EQ(hoverTip(*field), QString()) << "a label that fits needs no tip";
        // The caller's own tip wins over the label.
        field->resize(110, field->sizeHint().height());
        field->setToolTip(QStringLiteral("Repeat the image across the page."));
        EXPECT_EQ(hoverTip(*field), QStringLiteral("Repeat the image across the page."));
    }
    QToolTip::hideText();
}

TEST(DisplayUnits, ShowDividedAndStoreMultipliedWithoutRounding) {
    const DisplayUnits inches(u"imperial");
    const DisplayUnits mm(u"metric");
    EXPECT_DOUBLE_EQ(inches.lengthFromDisplay(10), 254);
    EXPECT_DOUBLE_EQ(inches.lengthFromDisplay(0.3937), 0.3937 * 25.4);
    EXPECT_DOUBLE_EQ(inches.lengthToDisplay(254), 10);
    EXPECT_DOUBLE_EQ(inches.areaFromDisplay(1), 92903.04);
    EXPECT_DOUBLE_EQ(mm.lengthFromDisplay(10.04), 10.04);
    EXPECT_DOUBLE_EQ(mm.areaToDisplay(5), 5);
    EXPECT_FALSE(DisplayUnits(u"").isImperial());
    // One decimal, halves away from zero: 3.81 mm is 0.15 in.
    EXPECT_EQ(inches.lengthText(3.81), QStringLiteral("0.2"));
    EXPECT_EQ(inches.lengthText(-3.81), QStringLiteral("-0.2"));
    EXPECT_EQ(inches.lengthText(10), QStringLiteral("0.4"));
    EXPECT_EQ(mm.lengthText(10.05), QStringLiteral("10.1"));
    EXPECT_EQ(inches.lengthText(50.8, 0), QStringLiteral("2"));
}

}  // namespace
}  // namespace vesk::widgets
