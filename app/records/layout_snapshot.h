// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstddef>
#include <utility>

#include <QString>
#include <QtGlobal>

namespace vesk::records {

// The layout values of a PrintSettings, compared by value, so the layout preview and the
// settings panel rebuild only when the layout itself changed. Carries the effective mirror, not
// the user's mirror choice.
class LayoutSnapshot {
public:
    struct Values {
        double pageWidthMM = 0;
        double pageHeightMM = 0;
        double imageXMM = 0;
        double imageYMM = 0;
        double imageWidthMM = 0;
        double imageHeightMM = 0;
        qint64 imageRotationDegrees = 0;
        bool effectiveMirrorHorizontal = false;
        bool keepAspectRatio = true;
        double imageSourceAspectRatio = 1.0;
        QString unitSystem{};
        QString layoutRepeatMode{};
        qint64 layoutArrayColumns = 1;
        qint64 layoutArrayRows = 1;
        double layoutArraySpacingMM = 0;

        bool operator==(const Values&) const = default;
    };

    explicit LayoutSnapshot(Values values) : _values(std::move(values)) {}

    double pageWidthMM() const { return _values.pageWidthMM; }
    double pageHeightMM() const { return _values.pageHeightMM; }
    double imageXMM() const { return _values.imageXMM; }
    double imageYMM() const { return _values.imageYMM; }
    double imageWidthMM() const { return _values.imageWidthMM; }
    double imageHeightMM() const { return _values.imageHeightMM; }
    qint64 imageRotationDegrees() const { return _values.imageRotationDegrees; }
    bool effectiveMirrorHorizontal() const { return _values.effectiveMirrorHorizontal; }
    bool keepAspectRatio() const { return _values.keepAspectRatio; }
    double imageSourceAspectRatio() const { return _values.imageSourceAspectRatio; }
    const QString& unitSystem() const { return _values.unitSystem; }
    const QString& layoutRepeatMode() const { return _values.layoutRepeatMode; }
    qint64 layoutArrayColumns() const { return _values.layoutArrayColumns; }
    qint64 layoutArrayRows() const { return _values.layoutArrayRows; }
    double layoutArraySpacingMM() const { return _values.layoutArraySpacingMM; }

    // Repeats across and down that the layout really produces: the stored count in "array"
    // mode (1..999), as many as fit the page in "fill" mode (at least 1), otherwise 1.
    int effectiveLayoutColumns() const;
    int effectiveLayoutRows() const;
    // The repeated layout reaches past the page on an axis, as the engine judges it: only an
    // "array" can, with its stored counts; "fill" takes what fits and "single" is kept on the
    // page.
    bool repeatExceedsPage() const;

    // Reals compare as IEEE numbers: a NaN field makes two snapshots unequal.
    bool operator==(const LayoutSnapshot& other) const { return _values == other._values; }

private:
    Values _values;
};

// Consistent with ==: -0.0 and +0.0 hash alike.
size_t qHash(const LayoutSnapshot& snapshot, size_t seed = 0);

}  // namespace vesk::records
