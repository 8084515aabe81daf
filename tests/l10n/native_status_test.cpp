// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <functional>
#include <gtest/gtest.h>

#include "l10n/app_strings.h"
#include "qstring_printer.h"

namespace vesk::l10n {
namespace {

// Runs engine messages through AppStrings in several locales and compares the whole text that
// comes back, once for nativeStatus and once for operationStatus. Each row is a StatusCase;
// expectShown builds the locale's strings, settles the expected text and calls the member function
// the test hands it. The two fixtures are empty classes that only give the parameter suites their
// names. Rows share no state, so moving one changes nothing but the index in its generated test
// name.
AppStrings strings(const char* name) {
    return AppStrings::fromLocale(AppLocale::fromPosixName(QString::fromUtf8(name)));
}

// An aggregate, so a row can stop after the third value and leave shownFrom empty. The pointers
// refer to string literals, which outlive the parameter copies GoogleTest makes. Every text is
// decoded as UTF-8, so the rows can hold Chinese and Japanese directly.
struct StatusCase {
    const char* locale;
    // The untranslated input, with its "error: " mark where the engine puts one.
    const char* engine;
    // expected text, or a function of the locale's texts where the catalogue decides it
    const char* shown;
    // When set, this decides and shown is not read; such rows pass nullptr for shown. A row with
    // neither would expect an empty text, because fromUtf8 turns a null pointer into a null
    // QString, which equals "".
    std::function<QString(const AppStrings&)> shownFrom = nullptr;
};

// What the locale's texts show for the case's engine text through `show`.
void expectShown(const StatusCase& c, QString (AppStrings::*show)(const QString&) const) {
    // One instance serves both sides of the comparison, so a row with a function keeps passing
    // when the catalogue's wording changes and fails only when the layout does.
    const AppStrings s = strings(c.locale);
    const QString expected = c.shownFrom ? c.shownFrom(s) : QString::fromUtf8(c.shown);
    // The brackets around s.*show are needed, since a call binds tighter than the member pointer
    // operator.
    EXPECT_EQ((s.*show)(QString::fromUtf8(c.engine)), expected);
}

class NativeStatus : public testing::TestWithParam<StatusCase> {};

// The locale comes from the row, not from the environment, so the result does not depend on the
// machine's language.
TEST_P(NativeStatus, TranslatesEngineTexts) {
    expectShown(GetParam(), &AppStrings::nativeStatus);
}

// The mark is exactly "error: " in lower case at the start, and it can repeat: "error: error: x"
// gives "x", while "ERROR: x" and "x error: y" stay whole. A preset report needs " = " to be
// rewritten and splits at the first one, so "dither = a = b" becomes name "Dither" and value "a =
// b", and plain "dither" is left alone. A text no rule knows comes back unchanged, so a new engine
// message is still shown.
INSTANTIATE_TEST_SUITE_P(
    Texts, NativeStatus,
    testing::Values(
        StatusCase{"en", "", ""}, StatusCase{"en", "error: ", ""},
        StatusCase{"en", "error: error: x", "x"}, StatusCase{"en", "ERROR: x", "ERROR: x"},
        // A failure without the blank keeps its mark: only the seven characters go.
        StatusCase{"en", "error:x", "error:x"}, StatusCase{"en", "x error: y", "x error: y"},
        // Chinese tables: every occurrence, anywhere in the message, zh_TW too.
        StatusCase{"zh", "System print queue request failed (503)", "系统打印队列请求失败（503)"},
        StatusCase{"zh_TW", "RAW print job aborted.", "RAW 打印任务已中止。"},
        // A print queue's failures as the engine reports them, the queue's reason after them.
        StatusCase{"zh", "error: System print queue job could not be created. (Out of film)",
                   "无法创建系统打印任务。 (Out of film)"},
        StatusCase{"zh", "error: System print queue upload could not be started. (Forbidden)",
                   "无法开始上传至系统打印队列。 (Forbidden)"},
        StatusCase{"zh", "error: System print queue upload failed. (Broken pipe)",
                   "上传至系统打印队列失败。 (Broken pipe)"},
        StatusCase{"zh", "error: System print queue upload could not be completed. (Out of film)",
                   "系统打印队列上传未完成。 (Out of film)"},
        StatusCase{"de", "error: System print queue upload failed. (Broken pipe)",
                   "System print queue upload failed. (Broken pipe)"},
        StatusCase{"fr", "RAW print job aborted.", "RAW print job aborted."},
        StatusCase{"zh", "error: Unable to import ICC profile: bad tag", "无法导入 ICC: bad tag"},
        StatusCase{"zh", "RAW spool write failed. RAW spool write failed.",
                   "RAW 暂存文件写入失败。 RAW 暂存文件写入失败。"},
        StatusCase{"zh", "Unable to write PRN output file /tmp/a.prn: No space left",
                   "无法写入 PRN 输出文件 /tmp/a.prn: No space left"},
        StatusCase{"zh", "System print queue job submitted (job 17).",
                   "系统打印任务已入队（任务编号 17)."},
        // Phrases in every locale.
        StatusCase{"en", "Sending printer maintenance...", "Sending printer maintenance…"},
        StatusCase{"en", "Restoring maintenance state...", "Restoring maintenance state..."},
        StatusCase{"zh", "Restoring maintenance state...", "正在恢复维护状态…"},
        StatusCase{
            "de", "Print job sent: out.prn", nullptr,
            [](const AppStrings& s) { return s.printJobSent() + QStringLiteral(": out.prn"); }},
        StatusCase{"zh", "Post-submission update failed: disk",
                   "打印任务已发送，后续记录更新失败: disk"},
        StatusCase{"ja", "error: Printer is offline or unavailable.", nullptr,
                   [](const AppStrings& s) { return s.maintenancePrinterOffline(); }},
        // Preset incompatibility reports.
        StatusCase{"en", "Incompatible preset: dither", "Incompatible preset: dither"},
        StatusCase{"en", "Incompatible preset: dither = a = b", "Dither: a = b (Incompatible)"},
        StatusCase{"de", "error: Incompatible preset: weave = 4-pass", nullptr,
                   [](const AppStrings& s) {
                       // Name and marker come from the German catalogue while "4-pass" passes
                       // through untouched, so this row fixes the order and punctuation: name,
                       // colon, value, marker in brackets.
                       return s.weave() + QStringLiteral(": 4-pass (") + s.incompatibleMarker() +
                              u')';
                   }},
        StatusCase{"en", "Unable to save settings: disk full",
                   "Failed to save settings: disk full"},
        // Whole texts only.
        StatusCase{"ko", "error: Native soft-proof rendering failed.",
                   "Unable to generate the preview. Check the image and selected output ICC."},
        StatusCase{"zh_TW", "Native soft-proof rendering failed.",
                   "无法生成预览。请检查图像和所选输出 ICC。"},
        StatusCase{"en", "Unable to load document.", "Open failed"},
        StatusCase{"en", "Unable to load document. Try again.",
                   "Unable to load document. Try again."},
        StatusCase{"en", "No document is loading.",
                   "Document loading has ended or the controller was closed."},
        StatusCase{"fr", "Unable to restore or retain project file access.",
                   "Unable to restore or retain access to the project file. Select it again with "
                   "Open Project."},
        StatusCase{"en", "Current resolution does not provide drop size 3.",
                   "Current resolution does not provide two drop sizes."},
        StatusCase{"zh", "Maintenance commands are unavailable for this system queue.",
                   "此系统队列暂不支持发送维护指令。"},
        // The refusals of a selection without one of its presets, in the operator's language.
        StatusCase{"de", "error: A printer preset must be selected.",
                   "Eine Druckervoreinstellung muss ausgewählt sein."},
        StatusCase{"ja", "An ink preset must be selected.", "インクプリセットを選択してください。"},
        StatusCase{"zh_TW", "A quality preset must be selected.", "必須選取列印品質預設集。"},
        StatusCase{"en", "A printer preset must be selected.",
                   "A printer preset must be selected."},
        StatusCase{"fr", "A printer preset must be selected. Then retry.",
                   "A printer preset must be selected. Then retry."},
        StatusCase{"en", "Something new from the engine.", "Something new from the engine."}));

// Save and print statuses: only the application's refusal of print settings is translated, with
// the engine's reason read as any engine text.
class OperationStatus : public testing::TestWithParam<StatusCase> {};

// Uses the same rows and helper as above with the other member function, so a text can be listed
// in both suites with different results.
TEST_P(OperationStatus, TranslatesOnlyTheSettingsRefusal) {
    expectShown(GetParam(), &AppStrings::operationStatus);
}

// The mark goes only together with the refusal: "error: print worker is not ready" keeps it. The
// refusal must end the text or be followed by a colon and a reason, so "applied twice" is no
// match. In the zh row the reason is "error: RAW print job aborted."; it loses its own mark and is
// translated separately. The last row differs on purpose from nativeStatus, which turns the same
// text into "Failed to save settings: disk full".
INSTANTIATE_TEST_SUITE_P(
    Texts, OperationStatus,
    testing::Values(
        StatusCase{"en",
                   "error: print settings could not be applied: whiteChokeMM must be from 0 to 2",
                   "Print settings could not be applied: whiteChokeMM must be from 0 to 2"},
        StatusCase{"ja", "error: print settings could not be applied",
                   "印刷設定を適用できませんでした"},
        StatusCase{"zh",
                   "error: print settings could not be applied: error: RAW print job aborted.",
                   "无法应用打印设置: RAW 打印任务已中止。"},
        StatusCase{"en", "", ""},
        StatusCase{"de", "error: print worker is not ready", "error: print worker is not ready"},
        StatusCase{"en", "error: print settings could not be applied twice",
                   "error: print settings could not be applied twice"},
        StatusCase{"en", "Unable to save settings: disk full",
                   "Unable to save settings: disk full"}));

}  // namespace
}  // namespace vesk::l10n
