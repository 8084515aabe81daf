// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>
#include <QStringView>

namespace vesk::widgets {

// Lengths are stored in millimetres and areas in square millimetres whatever the operator's
// unit preference; these convert what a field shows and reads back. Entered values are
// converted without rounding, so only what is shown is rounded.
class DisplayUnits {
public:
    static constexpr double mmPerInch = 25.4;
    static constexpr double mm2PerFt2 = 92903.04;

    // "imperial" shows inches and square feet; anything else millimetres.
    explicit DisplayUnits(QStringView unitSystem) : _imperial(unitSystem == u"imperial") {}

    bool isImperial() const { return _imperial; }

    double lengthToDisplay(double mm) const { return _imperial ? mm / mmPerInch : mm; }
    double lengthFromDisplay(double shown) const { return _imperial ? shown * mmPerInch : shown; }
    double areaToDisplay(double mm2) const { return _imperial ? mm2 / mm2PerFt2 : mm2; }
    double areaFromDisplay(double shown) const { return _imperial ? shown * mm2PerFt2 : shown; }

    // The length as shown, in the C locale, halves rounded away from zero.
    QString lengthText(double mm, int decimals = 1) const;

    // A field label with its unit: "Page width (mm)".
    static QString withUnit(const QString& label, const QString& unit);

private:
    bool _imperial;
};

}  // namespace vesk::widgets
