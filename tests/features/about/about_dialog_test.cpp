// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The About dialog and the notices page as an operator sees them: the product's identity, the
// logo's hidden fine scan, the manual update check, and searching and opening the notices.
#include "features/about/about_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QWindow>

#include "core/task.h"
#include "features/about/open_source_licenses_page.h"
#include "features/updates/logic/update_service.h"
#include "features/updates/update_prompt.h"
#include "l10n/app_strings.h"
#include "support/coro_test.h"
#include "support/widget_test.h"
#include "widgets/theme.h"

namespace vesk::test {
namespace {

using about::AboutDialog;
using about::OpenSourceLicensesPage;

// The tests open the real dialog or notices page over a test window, let the event loop run, then
// find widgets by object name and compare what they show. Time and deferred work come from the
// fixture's scheduler, so the notices list fills only once a test flushes it. Update checks end in
// this stub, which reports the current version without any request and counts its calls. Locale
// and theme are set through static calls that outlast a test, so the fixture puts them back around
// each one.
class CurrentService : public updates::UpdateService {
public:
    explicit CurrentService(core::Scheduler& scheduler)
        : UpdateService(scheduler, updates::UpdateEndpoint{}) {}
    QCoro::Task<updates::UpdateResult> check() override {
        ++checks;
        co_return updates::UpdateResult{updates::UpdateStatus::current, {}, {}};
    }
    int checks = 0;
};

class AboutTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The expected texts are English literals, and the language test leaves the locale at zh
        // TW, so each test has to start by setting it again.
        l10n::AppStrings::setCurrentLocale(l10n::AppLocale(QStringLiteral("en")));
    }
    void TearDown() override {
        // Some tests end in the dark theme; without this the next one would start in it.
        widgets::Theme::apply(widgets::Theme::standard(widgets::Brightness::light));
        WindowTest::TearDown();
    }

    QString textOf(const QObject* root, const char* name) const {
        const auto* label = findByName<QLabel>(root, name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    // The page over the window, once its catalogue is in.
    OpenSourceLicensesPage* openNotices(AboutDialog& dialog) {
        click(findByName(&dialog, "about-open-source-licenses"));
        processEvents();
        auto* page = findInWindows<OpenSourceLicensesPage>("open-source-licenses-page");
        if (page) {
            // The page loads its catalogue through the scheduler; until this flush it is shown but
            // not ready. A page that was not found is returned as null for the caller to assert
            // on.
            scheduler.flush();
            processEvents();
        }
        return page;
    }

    // Must stay declared before the prompt, which is constructed from it; members are built in
    // this order and destroyed in reverse.
    CurrentService service{scheduler};
    // The callback ignores its URL and answers false, so no test opens a link.
    updates::UpdatePrompt prompt{service, [](const QUrl&) { return false; }};
};

TEST_F(AboutTest, ShowsTheProductVersionAndPublisher) {
    AboutDialog dialog(scheduler, prompt, &window);
    dialog.open();
    processEvents();
    EXPECT_EQ(dialog.width(), 380 + 48);
    EXPECT_EQ(textOf(&dialog, "about-title"), "About Vesk Studio");
    EXPECT_EQ(textOf(&dialog, "about-product-name"), "Vesk Studio");
    EXPECT_EQ(textOf(&dialog, "about-product-description"), "Vesk Studio RIP desktop application");
    EXPECT_EQ(textOf(&dialog, "about-version-label"), "Version");
    EXPECT_EQ(textOf(&dialog, "about-version"), "26.10.2");
    EXPECT_EQ(textOf(&dialog, "about-publisher-label"), "Publisher");
    EXPECT_EQ(textOf(&dialog, "about-publisher"), "Vesk Software");
    EXPECT_EQ(findByName(&dialog, "about-version-label")->width(), 88);
    EXPECT_EQ(findByName(&dialog, "about-publisher-label")->width(), 88);
    ASSERT_NE(findByName<QLabel>(&dialog, "about_logo"), nullptr);
    EXPECT_FALSE(findByName<QLabel>(&dialog, "about_logo")->pixmap().isNull());
    saveSnapshot(dialog, "about-light");
    // The theme changes while the dialog is open, so the second snapshot shows a restyled dialog
    // and not one built in the dark theme.
    widgets::Theme::apply(widgets::Theme::standard(widgets::Brightness::dark));
    processEvents();
    saveSnapshot(dialog, "about-dark");
}

TEST_F(AboutTest, EveryLanguageFitsItsTextsWithoutOverlap) {
    const std::pair<const char*, const char*> locales[] = {
        {"en", ""}, {"de", ""}, {"es", ""}, {"fr", ""}, {"it", ""},   {"ja", ""},
        {"ko", ""}, {"pt", ""}, {"ru", ""}, {"zh", ""}, {"zh", "TW"},
    };
    for (const auto& [language, country] : locales) {
        // Set before the dialog is built, so that each pass constructs its texts in the language
        // under test.
        l10n::AppStrings::setCurrentLocale(l10n::AppLocale(language, country));
        AboutDialog dialog(scheduler, prompt, &window);
        dialog.open();
        processEvents();
        const QStringList faults = textLayoutFaults(dialog);
        // An expectation and not an assertion, so a fault in one language still lets the remaining
        // ones be checked.
        EXPECT_TRUE(faults.isEmpty())
            << language << country << ": " << faults.join(QStringLiteral("; ")).toStdString();
        // The country keeps the two Chinese snapshots apart: "about-zh" and "about-zhTW".
        saveSnapshot(dialog, QStringLiteral("about-%1%2").arg(language, country));
    }
}

// Left-button taps on `widget`, `gapMs` apart, carrying the timestamps a real mouse gives them,
// so the platform turns every second quick press into a double click as it does for an operator.
void tapAtPace(QWidget* widget, int taps, int gapMs, FakeScheduler& scheduler) {
    // A failed assertion here leaves only this helper; the calling test carries on with its own
    // checks.
    ASSERT_NE(widget, nullptr);
    QWindow* window = widget->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // The events go to the native window, not to the widget, so the widget's centre is needed in
    // window and in screen coordinates.
    const QPointF local = widget->mapTo(widget->window(), widget->rect().center());
    const QPointF global = window->mapToGlobal(local);
    // Continues from the last timestamp used, so times keep rising from one call to the next.
    int pressedAt = QTest::lastMouseTimestamp;
    for (int i = 0; i < taps; ++i) {
        pressedAt += gapMs;
        // The fake clock moves by the same gap as the event timestamps, so both tell the same
        // pace. Ten taps 150 ms apart put the last press 1500 ms after the starting time.
        scheduler.advance(std::chrono::milliseconds(gapMs));
        qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, Qt::NoModifier, pressedAt);
        // Released a quarter of the gap later, 37 ms for a gap of 150 and 475 ms for 1900, so each
        // release comes before the next press.
        qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, Qt::NoModifier, pressedAt + gapMs / 4);
        processEvents();
    }
    // Later test clicks must not pair up with these into a double click.
    QTest::lastMouseTimestamp = pressedAt + QTest::mouseDoubleClickInterval;
}

// Nine taps must leave the dialog open and ten must close it, at either pace. At 1900 ms the first
// and tenth presses lie 9 × 1900 = 17100 ms apart, so the slow case passes only if the gap between
// taps is limited and not the whole run.
TEST_F(AboutTest, TenQuickTapsOnTheLogoCloseTheDialogAndStartTheFineScan) {
    struct Case {
        int taps;
        int gapMs;
    };
    // 150 ms is how fast an operator taps; 1.9 s is the slowest that still counts.
    for (const auto [taps, gapMs] : {Case{9, 1900}, Case{10, 1900}, Case{9, 150}, Case{10, 150}}) {
        int fineScans = 0;
        // Runs as a coroutine that finishes when the dialog closes, which makes shown->done the
        // sign of closing.
        auto shown =
            start(about::showAboutDialog(&window, scheduler, prompt, [&] { ++fineScans; }));
        processEvents();
        auto* dialog = findInWindows<AboutDialog>("about-dialog");
        ASSERT_NE(dialog, nullptr);
        tapAtPace(findByName(dialog, "about_logo"), taps, gapMs, scheduler);
        processEvents();
        EXPECT_EQ(shown->done, taps == 10) << taps << " taps " << gapMs << " ms apart";
        EXPECT_EQ(fineScans, taps == 10 ? 1 : 0) << taps << " taps " << gapMs << " ms apart";
        // Closing with the button must finish the coroutine too, without a fine scan. It also
        // clears the dialog away, so the next pass cannot find this one by name.
        if (!shown->done) {
            click(findByName(dialog, "about-close"));
            processEvents();
            EXPECT_TRUE(shown->done);
            EXPECT_EQ(fineScans, 0);
        }
    }
}

TEST_F(AboutTest, CheckForUpdatesRunsAManualCheck) {
    AboutDialog dialog(scheduler, prompt, &window);
    dialog.open();
    processEvents();
    click(findByName(&dialog, "about-check-updates"));
    processEvents();
    EXPECT_EQ(service.checks, 1);
    auto* result = findInWindows<QDialog>("update-result-dialog");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(textOf(result, "dialog-message"), "You are using the latest version.");
    click(findInWindows<QWidget>("update-result-close"));
    processEvents();
}

TEST_F(AboutTest, TheNoticesPageSearchesShowsTheFocusAndOpensTheBundledNotices) {
    window.resize(1000, 700);
    AboutDialog dialog(scheduler, prompt, &window);
    dialog.open();
    processEvents();
    OpenSourceLicensesPage* page = openNotices(dialog);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->ready());
    EXPECT_EQ(page->size(), window.size());
    EXPECT_EQ(textOf(page, "open-source-licenses-title"), "Open-source licenses");
    // Kept to prove further down that clearing the search brings back the same list in the same
    // order.
    const QStringList everything = page->shownNames();
    ASSERT_FALSE(everything.isEmpty());
    EXPECT_EQ(everything.first(), "THIRD_PARTY_NOTICES.md");
    EXPECT_TRUE(everything.contains("libqt6core6"));

    auto* search = findByName<QLineEdit>(page, "open-source-licenses-search");
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->placeholderText(), "Search licenses");
    // Spaces around the query and its capitals must not matter, and part of a name is enough:
    // "qcoro6core" lies inside "libqcoro6core0".
    search->setText("  QCORO6CORE ");
    EXPECT_EQ(page->shownNames(), QStringList{"libqcoro6core0"});
    search->clear();
    EXPECT_EQ(page->shownNames(), everything);

    // Tab walks the notices; the row that Space or Enter would open shows it in both themes.
    QApplication::setActiveWindow(page->window());
    auto* row = findByName(page, "open-source-license-libc6");
    ASSERT_NE(row, nullptr);
    for (const auto brightness : {widgets::Brightness::light, widgets::Brightness::dark}) {
        widgets::Theme::apply(widgets::Theme::standard(brightness));
        // The bound is what one-pixel lines along the top and bottom edges would give: 800 pixels
        // for a row 400 wide.
        EXPECT_GE(focusPixels(*row), 2 * row->width())
            << (brightness == widgets::Brightness::dark ? "dark" : "light");
    }
    widgets::Theme::apply(widgets::Theme::standard(widgets::Brightness::light));

    click(findByName(page, "open-source-license-libqcoro6core0"));
    processEvents();
    auto* text = findByName<QPlainTextEdit>(page, "open-source-license-text-libqcoro6core0");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->toPlainText().contains("MIT")) << text->toPlainText().left(200).toStdString();
    saveSnapshot(*page, "notices-light");

    click(findByName(page, "open-source-licenses-back"));
    processEvents();
    EXPECT_EQ(findInWindows<OpenSourceLicensesPage>("open-source-licenses-page"), nullptr);
}

// The notices take the main window's place below its menu bar, so the menus stay in sight.
TEST_F(AboutTest, TheNoticesPageCoversTheMainWindowBelowItsMenuBar) {
    // Declared before the dialog, whose parent it is, so it is destroyed after it.
    QMainWindow main;
    main.menuBar()->addMenu(QStringLiteral("File"));
    main.setCentralWidget(new QWidget);
    main.setGeometry(100, 80, 1000, 700);
    main.show();
    processEvents();
    AboutDialog dialog(scheduler, prompt, &main);
    dialog.open();
    processEvents();
    OpenSourceLicensesPage* page = openNotices(dialog);
    ASSERT_NE(page, nullptr);
    const int bar = main.menuBar()->height();
    // With a bar of no height the next check would pass even for a page that covers the whole
    // window.
    ASSERT_GT(bar, 0);
    // Only the top edge moves down. With a bar 22 high, the window at 100, 80 sized 1000 × 700
    // expects a page at 100, 102 sized 1000 × 678.
    EXPECT_EQ(page->geometry(), main.geometry().adjusted(0, bar, 0, 0));
    click(findByName(page, "open-source-licenses-back"));
    processEvents();
}

TEST_F(AboutTest, AnUnreadableNoticesFileShowsWhyInsteadOfFailing) {
    // The loader reads a resource path that does not exist and adds no other licenses, so the one
    // row left is the notices file itself.
    OpenSourceLicensesPage page(scheduler, &window, [] {
        return about::collectLicenses(
            about::AssetNativeLicenseRepository(":/no/such/notices.md").loadNotices(), {});
    });
    page.show();
    // The loader has not run yet: until the flush the page must show its loading sign and not an
    // empty list.
    EXPECT_FALSE(page.ready());
    EXPECT_TRUE(findByName(&page, "open-source-licenses-loading")->isVisible());
    scheduler.flush();
    processEvents();
    ASSERT_TRUE(page.ready());
    EXPECT_FALSE(findByName(&page, "open-source-licenses-loading")->isVisible());
    EXPECT_EQ(page.shownNames(), QStringList{"THIRD_PARTY_NOTICES.md"});
    const auto* row = findByName(&page, "open-source-license-THIRD_PARTY_NOTICES.md");
    ASSERT_NE(row, nullptr);
    bool reasonShown = false;
    // The reason is looked for by its text among all labels beside the row, and one match is
    // enough.
    for (const QLabel* label : row->parentWidget()->findChildren<QLabel*>()) {
        reasonShown |= label->text() == "Bundled license notices are unavailable";
    }
    EXPECT_TRUE(reasonShown);
    // The file's name does not contain this word, so the row can stay only if the search covers
    // more than names.
    findByName<QLineEdit>(&page, "open-source-licenses-search")->setText("unavailable");
    EXPECT_EQ(page.shownNames(), QStringList{"THIRD_PARTY_NOTICES.md"});
    widgets::Theme::apply(widgets::Theme::standard(widgets::Brightness::dark));
    processEvents();
    saveSnapshot(page, "notices-unavailable-dark");
}

}  // namespace
}  // namespace vesk::test
