// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "l10n/app_language.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "qstring_printer.h"

namespace vesk::l10n {
namespace {

// Checks that installing a locale switches the application's texts and Qt's own dialog texts, and
// that the change signal fires only when the resolved locale differs. Each test makes its own
// AppLanguage, calls install() and reads the result back through the object, through
// AppStrings::current() or through QCoreApplication::translate(). The current locale is static
// state that outlives a test, so the fixture saves it on construction and TearDown() puts it back.
class AppLanguageTest : public testing::Test {
protected:
    void TearDown() override { AppStrings::setCurrentLocale(_before); }

private:
    AppLocale _before = AppStrings::currentLocale();
};

TEST_F(AppLanguageTest, InstallResolvesAndAnnouncesOnlyChanges) {
    AppLanguage language;
    QSignalSpy changed(&language, &AppLanguage::languageChanged);

    // There is no catalogue for de_AT, so the country is dropped and plain de is installed.
    language.install(AppLocale(QStringLiteral("de"), QStringLiteral("AT")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(language.locale(), AppLocale(QStringLiteral("de")));
    EXPECT_EQ(AppStrings::current().localeName(), QStringLiteral("de"));
    EXPECT_EQ(language.strings().localeName(), QStringLiteral("de"));

    language.install(AppLocale(QStringLiteral("de"), QStringLiteral("CH")));
    EXPECT_EQ(changed.count(), 1);  // resolves to the same catalogue

    // The delegate path: Hong Kong resolves to plain zh, not Traditional.
    language.install(AppLocale(QStringLiteral("zh"), QStringLiteral("HK")));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(AppStrings::current().localeName(), QStringLiteral("zh"));
}

TEST_F(AppLanguageTest, LoadsQtTranslationsForTheStockDialogs) {
    // Taken before any install() here, as the baseline for the last check.
    const QString english = QCoreApplication::translate("QPlatformTheme", "Cancel");
    {
        AppLanguage language;
        language.install(AppLocale(QStringLiteral("de")));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                  QStringLiteral("Abbrechen"));
        // A second install() has to replace the German translations, not add to them.
        language.install(AppLocale(QStringLiteral("pt")));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                  QStringLiteral("Cancelar"));
    }
    // Gone with the object that installed them.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), english);
}

}  // namespace
}  // namespace vesk::l10n
