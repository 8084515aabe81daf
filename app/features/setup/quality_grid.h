// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QList>
#include <QWidget>

#include "records/quality_preset.h"

class QGridLayout;

namespace vesk::setup {

// The quality cards of the ink step, in rows of three when the grid is at least 640 wide, of
// two from 420, else one; cards share the width with 12 between them in both directions.
class QualityGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSpacing = 12;

    explicit QualityGrid(QWidget* parent = nullptr);

    static int columnsFor(int availableWidth);
    int columns() const noexcept { return _columns; }

    // Rebuilds the cards when the list changed, else only marks the selected one.
    void setQualities(const QList<records::QualityPreset>& qualities, const QString& selectedRef,
                      const QString& incompatibleMarker);

    // The height the cards take at that width.
    int heightFor(int width) const;

signals:
    void chosen(const QString& qualityRef);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QGridLayout* _grid;
    QList<records::QualityPreset> _qualities;
    QString _marker;
    QList<QWidget*> _cards;
    int _columns = 1;
};

}  // namespace vesk::setup
