// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <optional>

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include "records/drop_size_fine_scan.h"

namespace vesk::workspace {

// The comparison codes the engine takes for a fine scan.
enum class FineScanCompare { oneVsTwo = 0, oneVsThree = 1, twoVsThree = 2 };

// The ratio at which the smaller drop lays as much ink as the larger one: drop size 1 over 2
// (code 0), 2 over 3 (code 2), 1 over 3 (code 1 and anything else); a missing drop size 3
// divides by 1, and a divisor of 0 or NaN gives drop size 1.
double fineScanCrossover(int compare, const records::NativeDropSizeFineScanOptions& options);
// Density (percent) times the crossover, kept within (0, 1]; NaN stays NaN.
double fineScanGradientCenter(double densityPercent, double crossover);
// Two decimals, or an em dash for NaN.
QString formatFineScanDropSize(double value);
// "C" when the list holds it or is empty, else the first channel.
QString defaultFineScanChannel(const QStringList& channels);

// What the operator chooses in the fine-scan dialog over the options it opened with, and what
// follows from it. A plain value: the dialog keeps one and shows it after every change.
struct DropSizeFineScanChoice {
    // Starts on the default channel, N = 2 unless only 3 is possible, "2 vs 3" whenever that
    // comparison is possible, at 100 %.
    explicit DropSizeFineScanChoice(records::NativeDropSizeFineScanOptions fineScanOptions);

    records::NativeDropSizeFineScanOptions options;
    QString channel;
    // The drop size compared with drop size 1 in "1 vs N" mode: 2 or 3.
    int counterpartN = 2;
    bool twoVsThree = false;
    double densityPercent = 100;

    bool hasDropSize1() const;
    bool hasN2() const { return (options.counterpartMask & 1) != 0; }
    bool hasN3() const { return (options.counterpartMask & 2) != 0; }
    bool canTwoVsThree() const;
    bool canOneVsN() const { return hasDropSize1() && (hasN2() || hasN3()); }
    // The engine can make a scan at all: it says so and names a channel.
    bool available() const { return options.available && !options.channels.isEmpty(); }

    // The N values that can be chosen, in the order 2, 3.
    QList<int> counterpartChoices() const;
    // The N menu is shown in "1 vs N" mode while there is a value to show.
    bool showsCounterpartMenu() const { return !twoVsThree && !counterpartChoices().isEmpty(); }
    bool counterpartMenuEnabled() const {
        return options.counterpartSelectable && hasN2() && hasN3();
    }

    FineScanCompare compare() const;
    double crossover() const { return fineScanCrossover(int(compare()), options); }
    double gradientCenter() const { return fineScanGradientCenter(densityPercent, crossover()); }
    // The engine chooses the file, so the output path stays empty.
    records::DropSizeFineScanExportRequest request() const;
};

// The fine-scan tool from the engine's options to the imported page, each step given by the
// screen that opens it. Failures reach the operator as "Import failed: …" through showFailure;
// once `mounted` answers false nothing more happens and nothing is shown.
struct DropSizeFineScanSteps {
    using Request = records::DropSizeFineScanExportRequest;

    // Throws when the engine has no options (no controller, no catalogue).
    std::function<records::NativeDropSizeFineScanOptions()> readOptions;
    // The dialog; no request when the operator cancelled.
    std::function<QCoro::Task<std::optional<Request>>(records::NativeDropSizeFineScanOptions)>
        choose;
    // The engine's answer: the image's path, "error: …", or "" for none.
    std::function<QString(const Request&)> exportScan;
    // Adds the image as a page, with its own progress and messages.
    std::function<QCoro::Task<void>(QString path)> importPath;
    std::function<void(const QString& message)> showFailure;
    std::function<bool()> mounted;
};

QCoro::Task<void> runDropSizeFineScan(DropSizeFineScanSteps steps);

}  // namespace vesk::workspace
