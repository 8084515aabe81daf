// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// A catalogue of six keys, one for each way a locale can take its text.
const char* const kKeys = R"([
  {"key": "title"},
  {"key": "updateLater", "inherit": ["englishInDeRu"]},
  {"key": "cancel", "inherit": ["zhTwShowsZh"]},
  {"key": "productName", "inherit": ["sameInAll"]},
  {"key": "languageSimplifiedChinese", "inherit": ["sameInAllButZhTw"]},
  {"key": "addedCount", "argument": "count", "type": "int"}
])";

// Runs the catalogue generator as a separate process on a small set of locale files and checks its
// exit code, its report and the code it writes. SetUp() writes the key list to a temporary
// directory and fills _files with a valid set in memory. A test then breaks entries through
// file(), and run() writes the whole set to disk before it starts the generator. Files already on
// disk stay there until a test deletes them. A text with an argument is an object with a prefix
// and a suffix, which added() builds.
QJsonObject added(const QString& prefix, const QString& suffix) {
    return QJsonObject{{QStringLiteral("prefix"), prefix}, {QStringLiteral("suffix"), suffix}};
}

// Keeps the locale files as JSON objects until run(), so a test can change a single entry and
// leave the rest valid. The directory and all it holds go away with the fixture.
class CatalogueGenerator : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() makes the test framework skip the test body, so nothing runs
        // without a directory.
        ASSERT_TRUE(_dir.isValid());
        write(QStringLiteral("keys.json"), QByteArray(kKeys));
        // English needs all six keys, because the other locales take their inherited texts from
        // it.
        _files[QStringLiteral("en")] = QJsonObject{
            {QStringLiteral("title"), QStringLiteral("Title")},
            {QStringLiteral("updateLater"), QStringLiteral("Later")},
            {QStringLiteral("cancel"), QStringLiteral("Cancel")},
            {QStringLiteral("productName"), QStringLiteral("Vesk \"Studio\"")},
            {QStringLiteral("languageSimplifiedChinese"), QStringLiteral("简体中文")},
            {QStringLiteral("addedCount"),
             added(QStringLiteral("Added "), QStringLiteral(" printers"))},
        };
        // Each of these gives three texts of its own. The other three keys carry markers that make
        // these locales show the English text, so a file must leave them out.
        for (const char* name : {"de", "es", "fr", "it", "ja", "ko", "pt", "ru"}) {
            _files[QString::fromUtf8(name)] = QJsonObject{
                {QStringLiteral("title"), QStringLiteral("T-") + QString::fromUtf8(name)},
                {QStringLiteral("cancel"), QStringLiteral("C-") + QString::fromUtf8(name)},
                {QStringLiteral("addedCount"), added(QString(), QStringLiteral(" added"))},
            };
        }
        // The marker on updateLater covers only de to ru, so zh needs its own text there. Leaving
        // out productName and languageSimplifiedChinese gives 4 own and 2 from en.
        _files[QStringLiteral("zh")] = QJsonObject{
            {QStringLiteral("title"), QStringLiteral("标题")},
            {QStringLiteral("updateLater"), QStringLiteral("稍后")},
            {QStringLiteral("cancel"), QStringLiteral("取消")},
            {QStringLiteral("addedCount"), added(QStringLiteral("已添加 "), QStringLiteral(" 台"))},
        };
        // Here cancel is left out because it comes from zh, and productName because it comes from
        // en. The name of Simplified Chinese is given, since its marker excepts zh_TW.
        _files[QStringLiteral("zh_TW")] = QJsonObject{
            {QStringLiteral("title"), QStringLiteral("標題")},
            {QStringLiteral("updateLater"), QStringLiteral("稍後")},
            {QStringLiteral("languageSimplifiedChinese"), QStringLiteral("簡體中文")},
            {QStringLiteral("addedCount"), added(QStringLiteral("已新增 "), QStringLiteral(" 台"))},
        };
    }

    // Returns a reference into the map, so a change made through it reaches disk at the next
    // run(). A name not in the map would add a new empty object.
    QJsonObject& file(const char* locale) { return _files[QString::fromUtf8(locale)]; }

    void write(const QString& name, const QByteArray& content) {
        QFile out(_dir.filePath(name));
        // On failure this leaves only write(). The caller goes on, but the test is already marked
        // as failed.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }

    struct Run {
        int exitCode;
        QString out;
        QString err;
    };

    // Writes every entry of _files and then runs the generator with the directory, the header path
    // and the source path, in that order. It may be called more than once in a test, and each call
    // overwrites the locale files but not keys.json.
    Run run() {
        for (auto it = _files.cbegin(); it != _files.cend(); ++it) {
            write(it.key() + QStringLiteral(".json"), QJsonDocument(it.value()).toJson());
        }
        QProcess process;
        process.start(QStringLiteral(VESK_L10N_GEN_PATH),
                      QStringList{_dir.path(), header(), source()});
        // EXPECT is needed here, because ASSERT returns without a value and so works only in a
        // void function.
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QString header() const { return _dir.filePath(QStringLiteral("out.h")); }
    QString source() const { return _dir.filePath(QStringLiteral("out.cpp")); }

    // Gives an empty string if the file cannot be opened, so a later contains() check fails
    // instead of the test stopping here.
    static QString read(const QString& path) {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    }

    QTemporaryDir _dir;
    QMap<QString, QJsonObject> _files;
};

TEST_F(CatalogueGenerator, CompleteCatalogueReportsCoverageAndWritesCode) {
    const Run r = run();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The three numbers in each row add up to the six keys: 6+0+0 for en, 3+3+0 for de and 4+1+1
    // for zh_TW.
    EXPECT_TRUE(r.out.contains(QStringLiteral("en      6 own,   0 from en,   0 from zh: complete")))
        << r.out.toStdString();
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("de      3 own,   3 from en,   0 from zh: complete")));
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("zh      4 own,   2 from en,   0 from zh: complete")));
    // No zh_CN file is written. The locale takes all its texts from zh, and its absence is not a
    // fault.
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("zh_CN   0 own,   0 from en,   6 from zh: complete")));
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("zh_TW   4 own,   1 from en,   1 from zh: complete")));

    const QString h = read(header());
    // A key with an argument becomes a method whose parameter has the name and type from the key
    // list.
    EXPECT_TRUE(h.contains(QStringLiteral("QString addedCount(int count) const")));
    EXPECT_TRUE(
        h.contains(QStringLiteral("class AppLocalizationsZhTw final : public AppLocalizationsZh")));
    const QString cpp = read(source());
    EXPECT_TRUE(cpp.contains(QStringLiteral("u\"Vesk \\\"Studio\\\"\"")));  // quotes escaped
    // Characters outside ASCII are written as escapes, so the generated source reads the same
    // under any source encoding the compiler assumes.
    EXPECT_TRUE(cpp.contains(QStringLiteral("u\"\\u7b80\\u4f53\\u4e2d\\u6587\"")));  // ASCII only
}

TEST_F(CatalogueGenerator, ReportsEveryFaultAndWritesNothing) {
    // One fault in each of seven locales, so every message can be traced to its own file.
    file("de").remove(QStringLiteral("title"));
    file("fr")[QStringLiteral("title")] = QString();
    file("ja")[QStringLiteral("updateLater")] = QStringLiteral("後で");
    // This is the very text zh has. Repeating an inherited text is still a fault, because the key
    // must be left to its source.
    file("zh_TW")[QStringLiteral("cancel")] = QStringLiteral("取消");
    file("ko")[QStringLiteral("subtitle")] = QStringLiteral("x");
    // A plain string is refused where the key takes an argument and needs a prefix and a suffix.
    file("ru")[QStringLiteral("addedCount")] = QStringLiteral("added");
    // One empty part is allowed, as in the " added" texts from SetUp(). Both empty is a fault.
    file("pt")[QStringLiteral("addedCount")] = added(QString(), QString());
    const Run r = run();
    EXPECT_EQ(r.exitCode, 1);
    // All the faults have to appear after a single run, which shows that the generator does not
    // stop at the first one.
    for (const char* fault :
         {"de.json: missing text for title", "fr.json: empty text for title",
          "ja.json: updateLater must show the en text", "zh_TW.json: cancel must show the zh text",
          "ko.json: unknown key subtitle", "ru.json: addedCount takes an argument",
          "pt.json: empty text for addedCount", "7 fault(s)"}) {
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(fault))) << fault << "\n"
                                                              << r.err.toStdString();
    }
    // The directory is new for each test, so an output file could only have come from this run.
    EXPECT_FALSE(QFile::exists(header()));
    EXPECT_FALSE(QFile::exists(source()));
}

TEST_F(CatalogueGenerator, MissingLocaleFileAndBadKeyListFail) {
    // Puts the full set on disk first, so that there is an it.json to delete.
    run();
    QFile::remove(_dir.filePath(QStringLiteral("it.json")));
    // The entry has to go as well, or the next run() would write the file again.
    _files.remove(QStringLiteral("it"));
    Run r = run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("it.json: cannot read"))) << r.err.toStdString();

    // The key list is not part of _files, so run() leaves this version in place. It has two
    // faults, a key with two markers and a key named twice, and both must be reported.
    write(QStringLiteral("keys.json"),
          R"([{"key": "title", "inherit": ["englishInDeRu", "sameInAll"]}, {"key": "title"}])");
    r = run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("combines markers"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("title is listed twice")));
}

}  // namespace
