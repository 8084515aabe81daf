// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// AppStrings::nativeStatus: the engine writes its status and error texts in English; these
// tables are its vocabulary, matched letter for letter and applied in order.
#include "l10n/app_strings.h"

namespace vesk::l10n {

namespace {

// Translates engine messages by sending them through tables in a fixed order. nativeStatus()
// strips the leading failure marks, replaces known fragments wherever they stand, and then checks
// what the message has become: an incompatible preset, a failed save of settings, the soft-proof
// failure or a complete known text. Each step sees the result of the one before, so the order of
// the steps, and of rows that overlap, matters. operationStatus() picks out a single application
// message and sends the reason behind it through nativeStatus().
struct Replacement {
    // Punctuation and blanks belong to the match. They keep apart rows such as "System print queue
    // upload failed." and "System print queue upload failed (", of which the second goes on with a
    // code.
    const char16_t* engine;
    // Takes the place of the fragment alone; a path, number or reason around it stays as the
    // engine wrote it.
    const char16_t* chinese;
};

// Shown in Chinese locales only. Every occurrence is replaced, so a pair that opens a longer
// message ("... failed (" + code) translates just its own words.
constexpr Replacement kChineseReplacements[] = {
    // ICC profiles, rendering intents and print confirmation
    {u"Invalid ICC rendering intent.", u"ICC 转换意图无效。"},
    {u"Invalid rendering intent:", u"转换意图无效:"},
    {u"Ink calibration rendering intent is invalid.", u"墨水校准的转换意图无效。"},
    {u"Project rendering intent is invalid.", u"工程的转换意图无效。"},
    {u"Physical print confirmation is incomplete.", u"物理打印尚未全部确认。"},
    {u"Output status update failed:", u"输出状态记录更新失败:"},
    {u"Built-in ICC profiles cannot be deleted.", u"内置 ICC 不能删除。"},
    {u"Only managed imported ICC profiles can be deleted.", u"只能删除应用内已导入的 ICC。"},
    {u"ICC profile is in use by the current output settings.",
     u"此 ICC 正用于当前输出设置，请先替换。"},
    {u"ICC profile is in use by a saved ink preset.",
     u"此 ICC 被已保存的墨水预设使用，请先替换并保存。"},
    {u"ICC profiles cannot be deleted while output is running.", u"输出进行中，暂不能删除 ICC。"},
    {u"The selected file is not a readable CMY or CMYK ICC profile.",
     u"所选文件不是可读取的 CMY 或 CMYK ICC。"},
    {u"ICC import conflicts with an existing managed file.",
     u"导入 ICC 与已有文件冲突，原文件已保留。"},
    {u"Unable to inspect saved ink ICC references:", u"无法检查墨水预设的 ICC 引用:"},
    {u"Unable to inspect current output ICC reference:", u"无法检查当前输出的 ICC 引用:"},
    {u"Unable to import ICC profile:", u"无法导入 ICC:"},
    {u"Unable to delete imported ICC profile:", u"无法删除导入的 ICC:"},
    {u"Unable to read ICC library:", u"无法读取 ICC 列表:"},
    {u"input_slot must be a string.", u"输入槽配置必须是字符串。"},
    {u"Selected Printer output ICC profile cannot be read or is invalid:",
     u"所选输出 ICC 无法读取或无效，请在墨水设置中重新导入:"},
    {u"Print worker configuration changed while loading.",
     u"加载期间打印服务配置持续变化，请重试。"},

    // System print queue and RAW output
    {u"System print queue identity is unavailable.", u"无法读取系统打印队列身份。"},
    {u"System print queue did not return a job ID; submission state is uncertain.",
     u"系统打印队列未返回任务编号，提交结果不确定，请先检查队列。"},
    {u"System print queue did not hold the job safely.", u"系统打印队列未能安全暂存任务。"},
    {u"System print queue job settings are unsafe for RAW output.",
     u"系统打印队列的任务设置不支持原样输出，请检查额外页面或份数设置。"},
    {u"System print queue upload is not open.", u"系统打印队列上传尚未开始。"},
    {u"System print queue service is unavailable.", u"系统打印队列服务不可用。"},
    {u"System print queue request failed (", u"系统打印队列请求失败（"},
    {u"System print queue upload failed (", u"系统打印队列上传失败（"},
    {u"System print queue identity has changed.", u"系统打印队列的目标已改变，请重新绑定。"},
    {u"System print queue binding is invalid.", u"系统打印队列绑定无效。"},
    {u"System print queue cancellation is uncertain (job ",
     u"系统打印任务取消结果不确定（任务编号 "},
    {u"System print queue job could not be created.", u"无法创建系统打印任务。"},
    {u"System print queue upload could not be started.", u"无法开始上传至系统打印队列。"},
    {u"System print queue upload failed.", u"上传至系统打印队列失败。"},
    {u"System print queue upload could not be completed.", u"系统打印队列上传未完成。"},
    {u"System print queue submission state is uncertain.",
     u"系统打印队列提交结果不确定，请先检查该任务。"},
    {u"System print queue job submitted (job ", u"系统打印任务已入队（任务编号 "},
    {u"System print queue operation failed.", u"系统打印队列操作失败。"},
    {u"RAW print session is already used.", u"RAW 打印会话已经使用。"},
    {u"RAW print session is not open.", u"RAW 打印会话尚未开始。"},
    {u"RAW print data is missing.", u"缺少 RAW 打印数据。"},
    {u"RAW print job is empty.", u"RAW 打印任务为空。"},
    {u"RAW spool temporary directory is unavailable.", u"RAW 暂存目录不可用。"},
    {u"RAW spool temporary file could not be created.", u"无法创建 RAW 暂存文件。"},
    {u"RAW spool temporary file could not be secured.", u"无法安全创建 RAW 暂存文件。"},
    {u"RAW print job is spooling locally.", u"正在本地暂存 RAW 打印任务。"},
    {u"RAW print data spooled locally.", u"RAW 打印数据已暂存到本地。"},
    {u"RAW spool size is invalid.", u"RAW 暂存数据大小无效。"},
    {u"RAW spool write failed.", u"RAW 暂存文件写入失败。"},
    {u"RAW print job aborted.", u"RAW 打印任务已中止。"},
    {u"RAW print session closed.", u"RAW 打印会话已关闭。"},
    {u"RAW spool could not be finalized.", u"RAW 暂存文件未能完整保存。"},
    {u"RAW spool read failed.", u"RAW 暂存文件读取失败。"},
    {u"RAW spool size changed during submission.", u"提交期间 RAW 暂存文件大小改变。"},

    // Print-file output; most open a longer message that goes on with a detail
    {u"Unable to inspect existing PRN output file", u"无法检查已有的 PRN 输出文件"},
    {u"Existing PRN output is not a regular file.", u"已有的 PRN 输出目标不是普通文件。"},
    {u"The print file cannot be saved:", u"无法保存打印文件:"},
    {u" is not a regular file.", u" 不是普通文件。"},
    {u" is read-only.", u" 是只读文件。"},
    {u"Existing PRN output file is not writable", u"已有的 PRN 输出文件不可写"},
    {u"Unable to read existing PRN output permissions", u"无法读取已有 PRN 输出文件的权限"},
    {u"Unable to inspect existing PRN output permissions", u"无法检查已有 PRN 输出文件的权限"},
    {u"Unable to preserve PRN temporary file permissions", u"无法保留 PRN 临时文件的权限"},
    {u"Unable to read PRN temporary file permissions", u"无法读取 PRN 临时文件的权限"},
    {u"Unable to preserve existing PRN output permissions", u"无法保留已有 PRN 输出文件的权限"},
    {u"Unable to preserve existing PRN output ownership",
     u"无法保留已有 PRN 输出文件的所有者和所属组"},
    {u"Unpublished PRN temporary file could not be removed.", u"未发布的 PRN 临时文件未能删除。"},
    {u"PRN output stream is already open.", u"PRN 输出流已打开。"},
    {u"PRN output path is empty.", u"PRN 输出路径为空。"},
    {u"Unable to open PRN temporary file", u"无法打开 PRN 临时文件"},
    {u"Unable to open PRN output file", u"无法打开 PRN 输出文件"},
    {u"Unable to inspect PRN output file", u"无法检查 PRN 输出文件"},
    {u"Unable to truncate PRN output file", u"无法清空 PRN 输出文件"},
    {u"Unable to write PRN output file", u"无法写入 PRN 输出文件"},
    {u"Unable to flush PRN output file", u"无法刷新 PRN 输出文件"},
    {u"Unable to synchronize PRN output file", u"无法同步 PRN 输出文件"},
    {u"Unable to close PRN output file", u"无法关闭 PRN 输出文件"},
    {u"Unable to stage PRN output", u"无法准备 PRN 输出暂存目录"},
    {u"PRN staging directory could not be removed.", u"PRN 暂存目录未能清理。"},
    {u"Unable to open PRN buffered stream", u"无法打开 PRN 缓冲流"},
    {u"Unable to create a unique PRN temporary file.", u"无法创建名称唯一的 PRN 临时文件。"},
    {u"PRN output stream is not open.", u"PRN 输出流尚未打开。"},
    {u"PRN output bytes are missing.", u"缺少 PRN 输出数据。"},
    {u"Unable to write PRN temporary file", u"无法写入 PRN 临时文件"},
    {u"Unable to flush PRN temporary file", u"无法刷新 PRN 临时文件"},
    {u"Unable to synchronize PRN temporary file", u"无法同步 PRN 临时文件"},
    {u"Unable to close PRN temporary file", u"无法关闭 PRN 临时文件"},
    {u"Unable to replace PRN output file", u"无法替换 PRN 输出文件"},
};

using Text = QString (AppStrings::*)() const;

// Names a method where Replacement holds a fixed text, so the same rows work in every locale.
struct PhraseReplacement {
    const char16_t* engine;
    // Called on the AppStrings object that does the translating, so it may be a catalogue text or
    // one of the facade's own.
    Text text;
    // Set where the engine phrase ends in a colon. The match removes that colon and the localized
    // text has none, so it has to be added again: in "Print job sent: 12" the phrase becomes the
    // local text plus ":", and " 12" stays.
    bool colon;
};

// Applied in every locale; the replacement is the current locale's text.
const PhraseReplacement kPhraseReplacements[] = {
    {u"Print job sent:", &AppStrings::printJobSent, true},
    {u"Post-submission update failed:", &AppStrings::postSubmissionUpdateFailed, true},
    {u"Incomplete PRN cleanup failed:", &AppStrings::incompletePrnCleanupFailed, true},
    {u"Printer is offline or unavailable.", &AppStrings::maintenancePrinterOffline, false},
    {u"Sending printer maintenance...", &AppStrings::maintenanceSending, false},
    {u"Printer maintenance sent.", &AppStrings::maintenanceSent, false},
    {u"Printer maintenance failed", &AppStrings::maintenanceFailed, false},
    {u"Automatic head cleaning sent.", &AppStrings::autoCleaningSent, false},
    {u"Automatic head cleaning failed", &AppStrings::autoCleaningFailed, false},
    {u"Maintenance state update failed:", &AppStrings::maintenanceStateUpdateFailed, true},
    {u"Maintenance state restored.", &AppStrings::maintenanceStateRestored, false},
    {u"Maintenance state checked.", &AppStrings::maintenanceStateChecked, false},
    {u"Restoring maintenance state...", &AppStrings::maintenanceStateRestoring, false},
    {u"Printer maintenance submission is uncertain. Automatic cleaning is paused; check the "
     u"printer before retrying manually.",
     &AppStrings::maintenanceSubmissionUncertain, false},
    {u"Printer maintenance submission is uncertain. Check the printer before retrying.",
     &AppStrings::maintenanceDiagnosticUncertain, false},
};

// Holds messages that are complete in themselves. With a detail added, such a message no longer
// matches and is shown in the engine's words.
struct WholeText {
    // Compared after the fragment tables have run, so a text that contains one of their phrases
    // could not match here any more.
    const char16_t* engine;
    // Rows may share a method: the five messages about missing drop sizes all lead to
    // dropSizeFineScanUnavailable().
    Text text;
};

// Compared with the complete message.
const WholeText kWholeTexts[] = {
    {u"A document is already loading.", &AppStrings::documentLoadBusy},
    {u"Project changed while the document was loading.", &AppStrings::documentLoadChanged},
    {u"No document is loading.", &AppStrings::documentLoadClosed},
    {u"Document controller was closed.", &AppStrings::documentLoadClosed},
    {u"Unable to start PDF import.", &AppStrings::importFailed},
    {u"Unable to start project open.", &AppStrings::openFailed},
    {u"Unable to load document.", &AppStrings::openFailed},
    {u"Project controller is not initialized.", &AppStrings::initializationFailed},
    {u"Unable to restore or retain project file access.", &AppStrings::projectFileAccessFailed},
    {u"Maintenance commands are unavailable for this system queue.",
     &AppStrings::maintenanceSystemQueueUnavailable},
    {u"The page width exceeds the selected input slot limit. Adjust the page width before "
     u"output.",
     &AppStrings::inputSlotPageTooWide},
    {u"The selected input slot is not supported by this printer.",
     &AppStrings::inputSlotUnsupported},
    {u"Scaling 16-bit CMYK artwork is unsupported.", &AppStrings::cmyk16ScalingUnsupported},
    {u"Transforming 16-bit CMYK artwork is unsupported.", &AppStrings::cmyk16TransformUnsupported},
    {u"Materializing repeated 16-bit CMYK artwork is unsupported.",
     &AppStrings::cmyk16RepeatUnsupported},
    {u"16-bit CMYK TIFF orientation transforms are unsupported.",
     &AppStrings::cmyk16OrientationUnsupported},
    {u"Streaming 16-bit CMYK source buffer is invalid.", &AppStrings::cmyk16SourceBufferInvalid},
    {u"16-bit CMYK TIFF with an embedded ICC profile is unsupported.",
     &AppStrings::cmyk16EmbeddedIccUnsupported},
    {u"Current resolution does not provide two drop sizes.",
     &AppStrings::dropSizeFineScanUnavailable},
    {u"Current resolution does not provide three drop sizes.",
     &AppStrings::dropSizeFineScanUnavailable},
    {u"Current resolution does not provide drop size 1.", &AppStrings::dropSizeFineScanUnavailable},
    {u"Current resolution does not provide drop size 2.", &AppStrings::dropSizeFineScanUnavailable},
    {u"Current resolution does not provide drop size 3.", &AppStrings::dropSizeFineScanUnavailable},
    // The engine's answer while the selection lacks one of its presets.
    {u"A printer preset must be selected.", &AppStrings::printerPresetRequired},
    {u"An ink preset must be selected.", &AppStrings::inkPresetRequired},
    {u"A quality preset must be selected.", &AppStrings::qualityPresetRequired},
};

// What the engine writes before the reason of a failure (the bridge's failure mark and one blank),
// not shown to the operator.
constexpr QStringView kFailureMark = u"error: ";
// The closing blank belongs to the prefix, and nativeStatus() cuts off exactly this length, so the
// code that follows starts without a blank.
constexpr QStringView kIncompatiblePreset = u"Incompatible preset: ";
constexpr QStringView kUnableToSaveSettings = u"Unable to save settings: ";
// Compared with the whole message, unlike the two prefixes above, which are cut off.
constexpr QStringView kSoftProofFailed = u"Native soft-proof rendering failed.";
// The blanks count: "dither=x" holds no separator and is not split into code and detail.
constexpr QStringView kFieldSeparator = u" = ";
// The application state's refusal while pending print settings cannot be pushed.
constexpr QStringView kSettingsNotApplied = u"error: print settings could not be applied";
// Has to follow kSettingsNotApplied directly before the rest of a status is taken as a reason.
constexpr QStringView kReasonSeparator = u": ";

}  // namespace

// The caller's text is left alone, and text that no table knows comes back without its leading
// marks. An empty text stays empty.
QString AppStrings::nativeStatus(const QString& text) const {
    QStringView rest(text);
    // A loop, because the mark may stand there more than once: "error: error: RAW spool read
    // failed." loses both. A mark further inside the message is kept.
    while (rest.startsWith(kFailureMark)) {
        rest = rest.sliced(kFailureMark.size());
    }
    // The replacements below change the message, so they need a copy; the view still points into
    // the caller's text.
    QString message = rest.toString();

    if (isChinese()) {
        // Rows work in table order on text that earlier rows have changed, so a longer phrase must
        // come before a shorter one inside it. If " is not a regular file." ran before "Existing
        // PRN output is not a regular file.", it would take the end of that sentence and the
        // longer row would find nothing.
        for (const Replacement& r : kChineseReplacements) {
            // Without an occurrence this changes nothing. "Unable to import ICC profile: a.icc"
            // becomes "无法导入 ICC: a.icc", with the file name untouched.
            message.replace(QString::fromUtf16(r.engine), QString::fromUtf16(r.chinese));
        }
    }
    // Runs in Chinese locales too, on whatever English the table above has left.
    for (const PhraseReplacement& r : kPhraseReplacements) {
        const QString engine = QString::fromUtf16(r.engine);
        // Asked first, so that the localized text is built only for a phrase that is present.
        if (message.contains(engine)) {
            QString replacement = (this->*r.text)();
            if (r.colon) {
                replacement += u':';
            }
            message.replace(engine, replacement);
        }
    }

    // From here on a match returns at once, so at most one of these forms applies. The prefixes
    // must open the message, which is why the failure marks had to go first.
    if (message.startsWith(kIncompatiblePreset)) {
        // "<code> = <detail>"; the detail may hold further " = ".
        const QStringView report = QStringView(message).sliced(kIncompatiblePreset.size());
        // The first separator ends the code: "Incompatible preset: resolution = a = b" gives the
        // code "resolution" and the detail "a = b".
        const qsizetype separator = report.indexOf(kFieldSeparator);
        // A report without a separator falls through. No check below matches its prefix, so it is
        // returned with the English opening.
        if (separator >= 0) {
            // Both halves are views into message, so they are copied into strings of their own for
            // the call.
            return presetMismatch(report.first(separator).toString(),
                                  report.sliced(separator + kFieldSeparator.size()).toString());
        }
    }
    // The reason has already been through the fragment tables and is only joined on again: "Unable
    // to save settings: disk full" becomes settingsSaveFailed() followed by ": disk full".
    if (message.startsWith(kUnableToSaveSettings)) {
        return settingsSaveFailed() + QStringLiteral(": ") +
               message.sliced(kUnableToSaveSettings.size());
    }
    if (message == kSoftProofFailed) {
        // A row of kWholeTexts needs a method to point to. This text has none, so its two
        // languages stand here.
        return ownText(u"无法生成预览。请检查图像和所选输出 ICC。",
                       u"Unable to generate the preview. Check the image and selected output ICC.");
    }
    // The match is exact: "Unable to load document." finds its row, the same words with a path
    // behind them do not.
    for (const WholeText& whole : kWholeTexts) {
        if (message == QStringView(whole.engine)) {
            return (this->*whole.text)();
        }
    }
    // Reached by unknown messages and also by those the fragment tables have already translated,
    // such as a sent print job with its detail.
    return message;
}

// Accepts the refusal alone or followed by a reason. Any other status is returned whole, so one
// that merely begins with "error: " keeps its mark, which nativeStatus() would remove.
QString AppStrings::operationStatus(const QString& status) const {
    if (!status.startsWith(kSettingsNotApplied)) {
        return status;
    }
    const QStringView rest = QStringView(status).sliced(kSettingsNotApplied.size());
    if (rest.isEmpty()) {
        return printSettingsNotApplied();
    }
    // Keeps out a longer sentence that opens with the same words: "error: print settings could not
    // be applied yet" is returned unchanged.
    if (!rest.startsWith(kReasonSeparator)) {
        return status;
    }
    // The reason is engine text and may carry a mark of its own. After the opening, ": error: RAW
    // spool read failed." is shown in a Chinese interface as ": RAW 暂存文件读取失败。".
    return printSettingsNotApplied() + QStringLiteral(": ") +
           nativeStatus(rest.sliced(kReasonSeparator.size()).toString());
}

}  // namespace vesk::l10n
