// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <memory>
#include <optional>

#include <QObject>

#include "l10n/app_locale.h"
#include "l10n/app_strings.h"

class QTranslator;

namespace vesk::l10n {

// The interface language in force. Whoever owns the application installs the operator's
// choice here; screens connect to languageChanged() and re-read their texts (retranslate()).
class AppLanguage : public QObject {
    Q_OBJECT

public:
    explicit AppLanguage(QObject* parent = nullptr);
    ~AppLanguage() override;

    // Resolves the choice (none follows the system's locale) against the supported locales,
    // makes the result the locale of AppStrings::current() and loads Qt's own translations
    // (qtbase_*.qm) for the stock dialogs. Raises languageChanged() when the resolved locale
    // differs from the one installed before, the first install included.
    void install(const std::optional<AppLocale>& localeOverride);

    // The supported locale last installed; the system's resolved locale before install().
    AppLocale locale() const;
    AppStrings strings() const;

signals:
    void languageChanged();

private:
    void loadQtTranslations(const AppLocale& locale);

    std::optional<AppLocale> _installed;
    std::unique_ptr<QTranslator> _qtTranslator;
};

}  // namespace vesk::l10n
