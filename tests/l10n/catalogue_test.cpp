// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <array>
#include <functional>
#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "l10n/lookup_app_localizations.h"
#include "qstring_printer.h"

namespace vesk::l10n {
namespace {

// Checks the texts in the catalogues themselves, one locale at a time: where an argument goes in a
// sentence, a set of words in each language, and which texts are inherited from en or zh.
// catalogue() asks lookupAppLocalizations() directly instead of going through AppStrings, so zh
// and zh_CN stay separate names here. Each call makes a new object that the caller owns. The
// argument tests are a table of closures run against a catalogue, and the word table uses pointers
// to member functions.
std::unique_ptr<AppLocalizations> catalogue(const char* name) {
    return lookupAppLocalizations(AppLocale::fromPosixName(QString::fromUtf8(name)));
}

// One call with its argument already bound. std::function gives closures of different types a
// common one, so messages with number and text arguments fit in the same table.
struct MessageCase {
    const char* locale;
    std::function<QString(const AppLocalizations&)> build;
    const char* expected;
};

class ArgumentMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(ArgumentMessages, PutTheArgumentWhereTheLocaleDoes) {
    const MessageCase& c = GetParam();
    // The temporary catalogue lives until the end of the whole expression, so the reference passed
    // to build is valid for the call.
    EXPECT_EQ(c.build(*catalogue(c.locale)), QString::fromUtf8(c.expected));
}

// The helpers from here on return a closure that a test case runs later against its locale. The
// argument is captured by value, because the helper has returned by then.
auto added(int count) {
    return [count](const AppLocalizations& l) { return l.addedPrintersCount(count); };
}
// Only the pointer is captured, so the text must outlive the test. The string literals in the
// table do, and the same holds for the helpers below that take text.
auto density(const char* channel) {
    return [channel](const AppLocalizations& l) {
        return l.channelDensity(QString::fromUtf8(channel));
    };
}
auto channel(int number) {
    return [number](const AppLocalizations& l) { return l.channelNumber(number); };
}
auto presetError(const char* error) {
    return [error](const AppLocalizations& l) {
        return l.presetEditorError(QString::fromUtf8(error));
    };
}
// Kept apart from presetError() because it calls a different message, although the Spanish
// sentence is the same for both.
auto settingsError(const char* error) {
    return [error](const AppLocalizations& l) {
        return l.workspaceSettingsError(QString::fromUtf8(error));
    };
}
auto update(const char* version) {
    return [version](const AppLocalizations& l) {
        return l.updateAvailableMessage(QString::fromUtf8(version));
    };
}

// Each expected value is the whole sentence, so a misplaced argument or a lost space shows. The
// count 3 opens the German text, 4 ends the Russian one, and 2 stands inside the Korean one.
INSTANTIATE_TEST_SUITE_P(
    Locales, ArgumentMessages,
    testing::Values(
        // No plural forms, no digit grouping, a minus sign for negatives.
        MessageCase{"en", added(1), "Added 1 printers"},
        MessageCase{"en", added(0), "Added 0 printers"},
        MessageCase{"en", added(12345), "Added 12345 printers"},
        MessageCase{"en", added(-2), "Added -2 printers"},
        MessageCase{"de", added(3), "3 Drucker hinzugefügt"},
        MessageCase{"ja", added(2), "2 台のプリンターを追加しました"},
        MessageCase{"ko", added(2), "프린터 2대를 추가했습니다"},
        MessageCase{"ru", added(4), "Добавлено принтеров: 4"},
        MessageCase{"zh", added(5), "已添加 5 台打印机"},
        MessageCase{"zh_CN", added(5), "已添加 5 台打印机"},
        MessageCase{"zh_TW", added(6), "已添加 6 台印表機"},
        MessageCase{"en", density("Cyan"), "Cyan density"},
        MessageCase{"de", density("Cyan"), "Cyan-Dichte"},
        MessageCase{"es", density("Cian"), "Densidad de Cian"},
        MessageCase{"zh", density("青"), "青 密度"}, MessageCase{"zh_TW", density("青"), "青 密度"},
        MessageCase{"en", channel(12), "Channel 12"}, MessageCase{"zh", channel(12), "通道 12"},
        MessageCase{"zh_TW", channel(12), "通道 12"},
        // Text arguments go in verbatim: nothing trimmed, line breaks kept.
        MessageCase{"en", presetError(""), "Preset operation failed: "},
        MessageCase{"en", presetError("a\nb "), "Preset operation failed: a\nb "},
        MessageCase{"zh", presetError("x"), "预设操作失败：x"},
        MessageCase{"es", presetError("x"), "Error en la operación de ajustes: x"},
        MessageCase{"es", settingsError("x"), "Error en la operación de ajustes: x"},
        MessageCase{"zh", update("27.1"),
                    "Vesk Studio 27.1 已发布。是否打开此版本对应的更新页面？"},
        MessageCase{"en", update("27.1"),
                    "Vesk Studio 27.1 is available. Open the update page for this edition?"},
        MessageCase{"de", update("27.1"),
                    "Vesk Studio 27.1 ist verfügbar. Die Update-Seite für diese Edition öffnen?"}));

TEST(Catalogue, TellingTextsOfEveryLocale) {
    struct Row {
        // Holds a pointer to a member function. Calling it with a catalogue calls that method on
        // the catalogue.
        std::function<QString(const AppLocalizations&)> key;
        // The position is the only link between a text and its locale, so the order must match
        // locales[] below. A new locale needs a new size here and an entry in both places.
        std::array<const char*, 10> texts;  // de es fr it ja ko pt ru zh zh_TW
    };
    // Some rows tell similar keys apart: close and off are both 关闭 in zh, but Schließen and Aus in
    // German, so swapped texts would show there.
    const Row rows[] = {
        {&AppLocalizations::fillPage,
         {"Seite füllen", "Llenar la página", "Remplir la page", "Riempi pagina",
          "ページいっぱいに配置", "페이지 채우기", "Preencher a página", "Заполнить страницу",
          "铺满页面", "鋪滿頁面"}},
        {&AppLocalizations::close,
         {"Schließen", "Cerrar", "Fermer", "Chiudi", "閉じる", "닫기", "Fechar", "Закрыть", "关闭",
          "關閉"}},
        {&AppLocalizations::back,
         {"Zurück", "Atrás", "Retour", "Indietro", "戻る", "뒤로", "Voltar", "Назад", "上一步",
          "上一步"}},
        {&AppLocalizations::off,
         {"Aus", "Desactivado", "Désactivé", "Disattivato", "オフ", "끄기", "Desligado", "Выкл.",
          "关闭", "關閉"}},
        {&AppLocalizations::discard,
         {"Verwerfen", "Descartar", "Abandonner", "Scarta", "破棄", "버리기", "Descartar",
          "Отменить", "丢弃", "丟棄"}},
        {&AppLocalizations::clear,
         {"Löschen", "Borrar", "Effacer", "Cancella", "クリア", "지우기", "Limpar", "Очистить",
          "清除", "清除"}},
        {&AppLocalizations::save,
         {"Speichern", "Guardar", "Enregistrer", "Salva", "保存", "저장", "Salvar", "Сохранить",
          "保存", "儲存"}},
        {&AppLocalizations::print,
         {"Drucken", "Imprimir", "Imprimer", "Stampa", "印刷", "인쇄", "Imprimir", "Печать", "打印",
          "列印"}},
        {&AppLocalizations::checkForUpdates,
         {"Nach Updates suchen", "Buscar actualizaciones", "Rechercher des mises à jour",
          "Verifica aggiornamenti", "アップデートを確認", "업데이트 확인", "Procurar atualizações",
          "Проверить обновления", "检查更新", "檢查更新"}},
        {&AppLocalizations::themeSystem,
         {"Systemvorgabe", "Tema del sistema", "Thème système", "Tema di sistema", "システム設定",
          "시스템 설정", "Tema do sistema", "Системная", "系统", "系統"}},
        {&AppLocalizations::unitMm,
         {"Millimeter", "milímetro", "millimètre", "millimetro", "ミリ", "밀리미터", "milímetro",
          "мм", "毫米", "毫米"}},
    };
    // Must stay in the order of Row::texts. English is not in the table.
    const char* locales[] = {"de", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh", "zh_TW"};
    for (const Row& row : rows) {
        for (size_t i = 0; i < std::size(locales); ++i) {
            // The catalogue is made anew for each check, and the message names the locale because
            // the loops hide which entry failed.
            EXPECT_EQ(row.key(*catalogue(locales[i])), QString::fromUtf8(row.texts[i]))
                << locales[i] << " expected " << row.texts[i];
        }
        // zh_CN has no column, since it must show the same text as zh in every row.
        EXPECT_EQ(row.key(*catalogue("zh_CN")), row.key(*catalogue("zh")));
    }
}

TEST(Catalogue, InheritedTextsComeFromTheirSource) {
    const auto en = catalogue("en");
    const auto zh = catalogue("zh");
    const auto tw = catalogue("zh_TW");
    // These are the eight locales that take some of their texts from English. The Chinese ones
    // follow other rules and are checked after the loop.
    for (const char* name : {"de", "es", "fr", "it", "ja", "ko", "pt", "ru"}) {
        const auto other = catalogue(name);
        // English in de to ru
        EXPECT_EQ(other->autoCleaningSent(), QStringLiteral("Automatic head cleaning sent."));
        // Compared with the English catalogue instead of a literal, so a change of the English
        // wording does not break the rule under test.
        EXPECT_EQ(other->renderingIntentPerceptual(), en->renderingIntentPerceptual());
        // the same everywhere
        EXPECT_EQ(other->productName(), QStringLiteral("Vesk Studio"));
        // A language is named in its own script, so even the Russian or Japanese catalogue has the
        // Chinese text here.
        EXPECT_EQ(other->languageSimplifiedChinese(), QStringLiteral("简体中文"));
        EXPECT_EQ(other->publisherName(), en->publisherName());
    }
    // Shows that this message is in English only from de to ru, and that Chinese has its own.
    EXPECT_NE(zh->autoCleaningSent(), en->autoCleaningSent());
    // zh_TW shows zh
    EXPECT_EQ(tw->cancel(), zh->cancel());
    EXPECT_EQ(tw->renderingIntentPerceptual(), zh->renderingIntentPerceptual());
    // zh_TW replaces this name with its own text, although zh shares its text with the other
    // locales.
    EXPECT_EQ(tw->languageSimplifiedChinese(), QStringLiteral("簡體中文"));
    EXPECT_EQ(zh->languageSimplifiedChinese(), QStringLiteral("简体中文"));
    EXPECT_EQ(tw->languageTraditionalChinese(), QStringLiteral("繁體中文"));
    EXPECT_EQ(zh->languageSystem(), QStringLiteral("系统"));
    // The entry for the system language is translated, unlike the language names, so zh and zh_TW
    // differ.
    EXPECT_EQ(tw->languageSystem(), QStringLiteral("系統"));
    EXPECT_EQ(tw->defaultQueueMarker(), QStringLiteral("★"));
}

TEST(Catalogue, EnglishKeepsItsEllipsesAndLineBreaks) {
    const auto en = catalogue("en");
    // This text ends in the single character … and the next one in three full stops. Both forms
    // must come through as written, so neither may be changed into the other.
    EXPECT_EQ(en->maintenanceSending(), QStringLiteral("Sending printer maintenance…"));
    EXPECT_EQ(en->generatingPreview(), QStringLiteral("Generating preview..."));
    // The blank line and the bullet are part of the text, so line breaks must survive on the way
    // from the catalogue to the code.
    EXPECT_TRUE(en->powerCleaningGuidance().contains(QStringLiteral(":\n\n• You printed")));
}

}  // namespace
}  // namespace vesk::l10n
