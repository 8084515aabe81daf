// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/logic/drop_size_fine_scan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/errors.h"
#include "core/numbers.h"
#include "features/workspace/logic/artwork_import_steps.h"
#include "l10n/app_strings.h"

namespace vesk::workspace {

// Works out how two drop sizes compare, turns the operator's choice into an export request and
// carries that request through to an imported page. DropSizeFineScanChoice derives its comparison
// from its fields, and the same code feeds both the crossover shown and the request sent.
// runDropSizeFineScan takes its steps in a fixed order: read the options, choose, export, import.
// A failure or a vanished screen ends the run early. A drop size that is missing is NaN
// throughout.
double fineScanCrossover(int compare, const records::NativeDropSizeFineScanOptions& options) {
    const double d1 = options.dropSize1;
    const double d2 = options.dropSize2;
    const double d3 = options.dropSize3;
    const double orOne = std::isnan(d3) ? 1.0 : d3;
    double dividend = d1;
    double divisor = orOne;
    if (compare == int(FineScanCompare::oneVsTwo)) {
        divisor = d2;
    } else if (compare == int(FineScanCompare::twoVsThree)) {
        dividend = d2;
    }
    if (divisor == 0 || std::isnan(divisor)) {
        return d1;
    }
    return dividend / divisor;
}

double fineScanGradientCenter(double densityPercent, double crossover) {
    const double center = densityPercent / 100 * crossover;
    if (std::isnan(center)) {
        return center;
    }
    // The lower bound is the smallest positive double, so a density of 0 still gives a centre
    // above zero. 50 % at crossover 0.8 gives 0.4, while 100 % at crossover 1.5 is cut to 1.
    return std::clamp(center, std::numeric_limits<double>::denorm_min(), 1.0);
}

QString formatFineScanDropSize(double value) {
    return std::isnan(value) ? QStringLiteral("\u2014") : core::formatFixed(value, 2);
}

QString defaultFineScanChannel(const QStringList& channels) {
    const QString cyan = QStringLiteral("C");
    return channels.isEmpty() || channels.contains(cyan) ? cyan : channels.first();
}

// Members are initialised in the order the struct declares them, so `options` must stay declared
// first: the channel, hasN2(), hasN3() and canTwoVsThree() all read it here.
DropSizeFineScanChoice::DropSizeFineScanChoice(
    records::NativeDropSizeFineScanOptions fineScanOptions)
    : options(std::move(fineScanOptions))
    , channel(defaultFineScanChannel(options.channels))
    , counterpartN(!hasN2() && hasN3() ? 3 : 2)
    , twoVsThree(canTwoVsThree()) {}

bool DropSizeFineScanChoice::hasDropSize1() const {
    return !std::isnan(options.dropSize1);
}

bool DropSizeFineScanChoice::canTwoVsThree() const {
    return !std::isnan(options.dropSize2) && !std::isnan(options.dropSize3) &&
           options.dropModeCode != 1;
}

QList<int> DropSizeFineScanChoice::counterpartChoices() const {
    QList<int> choices;
    if (hasN2()) {
        choices.append(2);
    }
    if (hasN3()) {
        choices.append(3);
    }
    return choices;
}

// While `twoVsThree` is set, counterpartN is ignored but kept, so switching back returns to the N
// chosen before.
FineScanCompare DropSizeFineScanChoice::compare() const {
    if (twoVsThree) {
        return FineScanCompare::twoVsThree;
    }
    return counterpartN == 2 ? FineScanCompare::oneVsTwo : FineScanCompare::oneVsThree;
}

records::DropSizeFineScanExportRequest DropSizeFineScanChoice::request() const {
    return {QString(), channel, int(compare()), densityPercent / 100};
}

// The steps are taken by value so that they live in the coroutine's frame; a reference could
// dangle once the caller has returned and an await is still pending.
QCoro::Task<void> runDropSizeFineScan(DropSizeFineScanSteps steps) {
    const auto failed = [&steps](const QString& detail) {
        if (steps.mounted()) {
            const QString prefix = l10n::AppStrings::current().importFailed();
            steps.showFailure(detail.isEmpty() ? prefix : prefix + QStringLiteral(": ") + detail);
        }
    };

    std::optional<records::NativeDropSizeFineScanOptions> options;
    try {
        options = steps.readOptions();
    } catch (...) {
        failed(core::errorText(std::current_exception()));
        co_return;
    }
    if (!steps.mounted()) {
        co_return;
    }
    QCoro::Task<std::optional<DropSizeFineScanSteps::Request>> choosing =
        steps.choose(std::move(*options));
    const std::optional<DropSizeFineScanSteps::Request> request = co_await std::move(choosing);
    // The screen may have closed while the dialog was awaited, so this is asked before the export,
    // which would otherwise make a file nobody is waiting for.
    if (!request || !steps.mounted()) {
        co_return;
    }

    QString answer;
    try {
        answer = steps.exportScan(*request);
    } catch (...) {
        failed(core::errorText(std::current_exception()));
        co_return;
    }
    // A refusal arrives as an answer, not as an exception, and must be sorted out before the
    // import would take its text for a path.
    if (isImportRefusal(answer)) {
        failed(l10n::AppStrings::current().nativeStatus(answer));
        co_return;
    }
    // No path is no image: there is nothing to import, and nothing was made.
    if (answer.isEmpty()) {
        // With no detail the message is the prefix alone, without a colon.
        failed(QString());
        co_return;
    }
    if (!steps.mounted()) {
        co_return;
    }
    std::exception_ptr failure;
    QCoro::Task<void> importing = steps.importPath(answer);
    try {
        co_await std::move(importing);
    } catch (...) {
        failure = std::current_exception();
    }
    // `failed` asks `mounted` again, so an import that outlives the screen fails without a
    // message.
    if (failure) {
        failed(core::errorText(failure));
    }
}

}  // namespace vesk::workspace
