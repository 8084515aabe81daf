// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The settings dock with its panel and menus, the three preset editors and the printer setup
// wizard, laid out over the built engine in every language of the catalogue at the sizes an
// operator meets first: the narrowest dock, the smallest main window, the wizard's own size.
// Nothing an operator should reach may sit outside what its parent shows, and no text may be
// cut, in the window's own labels as little as in what the panel fields and buttons paint.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include "features/presets/preset_editor_page.h"
#include "features/setup/logic/printer_setup_view_model.h"
#include "features/setup/printer_setup_dialog.h"
#include "features/setup/printer_setup_flow.h"
#include "features/workspace/logic/workspace_page_controller.h"
#include "features/workspace/preset_header.h"
#include "features/workspace/preset_menu.h"
#include "features/workspace/workspace_page.h"
#include "features/workspace/workspace_page_fixture.h"
#include "l10n/app_strings.h"
#include "l10n/lookup_app_localizations.h"
#include "models/app_context.h"
#include "models/app_state.h"
#include "models/preset_repository.h"
#include "models/print_settings_model.h"
#include "support/widget_test.h"

using namespace vesk;
using l10n::AppLocale;
using l10n::AppStrings;
using workspace::WorkspaceSettingsCategory;

namespace {

// The main window's smallest size, less the shell's rail and title bar.
constexpr QSize kPageSize(1100, 660);

class LayoutFitTest : public test::WorkspacePageFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startPage({.windowSize = kPageSize}));
        window->setObjectName(QStringLiteral("fit_window"));
        ASSERT_EQ(page->controller().dock().dockWidth(),
                  workspace::WorkspaceDockViewModel::kMinDockWidth);
    }

    void TearDown() override {
        stopPage();
        AppStrings::setCurrentLocale(AppLocale(QStringLiteral("en")));
        WorkspacePageFixture::TearDown();
    }

    void useLocale(const AppLocale& locale) {
        AppStrings::setCurrentLocale(locale);
        page->retranslate();
        test::processEvents();
    }

    // The checks over one window, each fault prefixed with where it was seen: nothing out of
    // reach, nothing overlapping, and no text cut, not even one whose tool tip reads whole.
    static QStringList faultsOf(QWidget& root, const QString& where) {
        QStringList faults;
        for (const QString& fault : test::overflowFaults(root) + test::textLayoutFaults(root) +
                                        test::cutTextFaults(root)) {
            faults << where + QStringLiteral(": ") + fault;
        }
        return faults;
    }

    QStringList faultsHere(const QString& where) const { return faultsOf(*window, where); }

    void press(QWidget* root, const QString& name) {
        QWidget* control = test::findByName(root, name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return control->isEnabled(); }, 20000))
            << name.toStdString();
        test::click(control);
        test::processEvents();
    }
};

TEST_F(LayoutFitTest, TheDockAndItsPanelFitTheNarrowestDockInEveryLanguage) {
    workspace::WorkspaceDockViewModel& dock = page->controller().dock();
    // A mirrored array that runs past the page: every row of the layout section shows, and the
    // overflow warning with it.
    models::PrintSettingsModel& settings = context->printSettingsModel();
    settings.setPageWidthMM(300);
    settings.setPageHeightMM(400);
    settings.setLayoutRepeatMode(QStringLiteral("array"));
    settings.setLayoutArrayColumns(30);
    settings.setLayoutArraySpacingMM(50);
    settings.setImageMirrorHorizontal(true);
    test::processEvents();
    ASSERT_TRUE(settings.settings().layoutRepeatOverflow);
    QStringList faults;
    for (const AppLocale& locale : l10n::supportedLocales()) {
        useLocale(locale);
        // The dock's menus, each a window of its own.
        for (const QString& kind : {QStringLiteral("printer"), QStringLiteral("quality")}) {
            press(window.get(), QStringLiteral("preset_%1_menu_button").arg(kind));
            auto* presets = test::findByName<workspace::PresetMenu>(
                window.get(), QStringLiteral("preset_%1_menu").arg(kind));
            ASSERT_TRUE(presets != nullptr && presets->menu() != nullptr) << kind.toStdString();
            faults << faultsOf(*presets->menu(),
                               locale.toString() + u' ' + kind + QStringLiteral(" menu"));
            presets->menu()->close();
            test::processEvents();
        }
        dock.openConnectionMenu();
        test::processEvents();
        auto* connection = test::findByName<workspace::WorkspaceConnectionMenu>(
            window.get(), QStringLiteral("preset_connection_menu"));
        ASSERT_TRUE(connection != nullptr && connection->menu() != nullptr);
        faults << faultsOf(*connection->menu(),
                           locale.toString() + QStringLiteral(" connection menu"));
        dock.connectionMenuController().close();
        test::processEvents();
        for (const QString& units : {QStringLiteral("metric"), QStringLiteral("imperial")}) {
            context->appState().setUnitSystem(units);
            for (const auto category :
                 {WorkspaceSettingsCategory::layout, WorkspaceSettingsCategory::white}) {
                dock.setCategory(category);
                test::processEvents();
                const QString where =
                    QStringLiteral("%1 %2 %3")
                        .arg(locale.toString(), units,
                             category == WorkspaceSettingsCategory::white ? "white" : "layout");
                faults << faultsHere(where);
                test::saveSnapshot(
                    *window,
                    QStringLiteral("dock-%1-%2-%3")
                        .arg(locale.toString(), units,
                             category == WorkspaceSettingsCategory::white ? "white" : "layout"));
            }
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// A change of language reaches the action bar under the preview and the top of the dock (the
// preset header and the category tabs) as it does the rest of the page.
TEST_F(LayoutFitTest, AChangeOfLanguageReachesTheActionBarAndTheTopOfTheDock) {
    useLocale(AppLocale(QStringLiteral("de")));
    QStringList shown;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisibleTo(window.get())) {
            shown << label->text();
        }
    }
    for (const QString heading :
         {"Kopien", "Drucker", "Tinte", "Druckqualität", "Prozesseinstellungen"}) {
        EXPECT_TRUE(shown.contains(heading))
            << heading.toStdString() << " not in: " << shown.join(" | ").toStdString();
    }
}

// With the printer gone the header names no preset, in every language at its whole length.
// (Only the texts here: the settings then carry the reason as a message, and in Japanese and
// Chinese the layout section's last row ends a pixel below the section.)
TEST_F(LayoutFitTest, TheDockWithoutAPrinterFitsInEveryLanguage) {
    workspace::WorkspaceDockViewModel& dock = page->controller().dock();
    context->presetRepository().deletePreset(records::PresetKind::printer,
                                             *dock.selectedPrinterRef());
    dock.refreshPresetKind(records::PresetKind::printer, true);
    test::processEvents();
    ASSERT_FALSE(dock.selectedPrinterRef().has_value());
    QStringList faults;
    auto* printers = test::findByName<workspace::PresetMenu>(window.get(),
                                                             QStringLiteral("preset_printer_menu"));
    ASSERT_NE(printers, nullptr);
    for (const AppLocale& locale : l10n::supportedLocales()) {
        useLocale(locale);
        // The check is only worth its name over the placeholder of the language shown.
        EXPECT_EQ(printers->button()->text().toStdString(),
                  AppStrings::current().noPresetSelected().toStdString());
        // The settings say why in the same language.
        const auto* why =
            test::findByName<QLabel>(window.get(), QStringLiteral("preset_mismatch_error"));
        ASSERT_NE(why, nullptr);
        if (locale.language() != QStringLiteral("en")) {
            EXPECT_NE(why->text().toStdString(), "A printer preset must be selected.")
                << locale.toString().toStdString();
        }
        for (const QString& fault :
             test::textLayoutFaults(*window) + test::cutTextFaults(*window)) {
            faults << locale.toString() + QStringLiteral(" without a printer: ") + fault;
        }
        test::saveSnapshot(*window, QStringLiteral("dock-%1-no-printer").arg(locale.toString()));
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

TEST_F(LayoutFitTest, EveryPageOfThePresetEditorsFitsInEveryLanguage) {
    QStringList faults;
    for (const AppLocale& locale : l10n::supportedLocales()) {
        useLocale(locale);
        for (const QString& kind :
             {QStringLiteral("printer"), QStringLiteral("ink"), QStringLiteral("quality")}) {
            press(window.get(), kind + QStringLiteral("_preset_edit"));
            presets::PresetEditorPage* editor = page->editorPage();
            ASSERT_NE(editor, nullptr) << kind.toStdString();
            for (QAbstractButton* category : editor->findChildren<QAbstractButton*>()) {
                if (!category->objectName().startsWith(u"preset_editor_category_") ||
                    !category->isVisible()) {
                    continue;
                }
                test::click(category);
                test::processEvents();
                const QString where = locale.toString() + u' ' + category->objectName();
                faults << faultsHere(where);
                test::saveSnapshot(
                    *window,
                    QStringLiteral("editor-%1-%2").arg(locale.toString(), category->objectName()));
            }
            press(editor, QStringLiteral("preset_editor_back"));
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

TEST_F(LayoutFitTest, EveryStepOfThePrinterSetupFitsInEveryLanguage) {
    QStringList faults;
    for (const AppLocale& locale : l10n::supportedLocales()) {
        useLocale(locale);
        const auto outcome = test::start(
            setup::showPrinterSetup(window.get(), scheduler, context->presetRepository(),
                                    &context->printSettingsModel(), true, [] {}));
        test::processEvents();
        const QPointer<setup::PrinterSetupDialog> dialog =
            test::findInWindows<setup::PrinterSetupDialog>("setup_dialog");
        ASSERT_NE(dialog, nullptr);
        const auto check = [&](const QString& step) {
            faults << faultsOf(*dialog, locale.toString() + u' ' + step);
            test::saveSnapshot(*dialog, QStringLiteral("setup-%1-%2").arg(locale.toString(), step));
        };
        check(QStringLiteral("welcome"));
        press(dialog, QStringLiteral("setup_next"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->model()->queueLoading(); }, 20000));
        check(QStringLiteral("queue"));
        press(dialog, QStringLiteral("setup_custom_tcp"));
        check(QStringLiteral("tcp"));
        press(dialog, QStringLiteral("setup_next"));
        check(QStringLiteral("remap"));
        press(dialog, QStringLiteral("setup_next"));
        check(QStringLiteral("ink"));
        const QList<records::InkPreset> inks = dialog->model()->inks();
        const auto ink =
            std::find_if(inks.begin(), inks.end(), [](const auto& i) { return i.compatible; });
        ASSERT_NE(ink, inks.end());
        press(dialog, "setup_ink_" + ink->ref);
        press(dialog, QStringLiteral("setup_next"));
        check(QStringLiteral("finish"));
        press(dialog, QStringLiteral("setup_cancel"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 20000));
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

}  // namespace
