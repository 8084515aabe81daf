// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QAbstractButton>

namespace vesk::widgets {

// One segment of a row of choices drawn as a pill cut in two: the leading segment is round on
// the left, the trailing one on the right. Checked shows as the secondary container; the row's
// owner decides what is checked.
class SegmentButton : public QAbstractButton {
    Q_OBJECT

public:
    SegmentButton(const QString& objectName, bool leading, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _leading;
};

}  // namespace vesk::widgets
