// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QDialog>
#include <QList>

#include "core/scheduler.h"
#include "features/about/logic/license_catalog.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vesk::widgets {
class IconButton;
class ProgressSpinner;
}  // namespace vesk::widgets

namespace vesk::about {

class LicenseRow;

// The open-source notices over the whole window: a title bar with a back control, a search
// field and one row per notice, each opening to its text. The catalogue is collected once,
// after the page's first frame, and searching only filters it.
class OpenSourceLicensesPage : public QDialog {
    Q_OBJECT

public:
    using CatalogSource = std::function<LicenseCatalog()>;

    // The notices built into the application unless the caller brings its own.
    OpenSourceLicensesPage(core::Scheduler& scheduler, QWidget* parent = nullptr,
                           CatalogSource source = bundledCatalog);

    static LicenseCatalog bundledCatalog();

    bool ready() const noexcept { return _ready; }
    // The names of the rows the search leaves, in order.
    QStringList shownNames() const;
    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build(const LicenseCatalog& catalog);
    void filter(const QString& query);
    void applyColors();
    void coverWindow();

    CatalogSource _source;
    bool _ready = false;
    widgets::IconButton* _back = nullptr;
    QLabel* _title = nullptr;
    widgets::ProgressSpinner* _spinner = nullptr;
    QLineEdit* _search = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _rows = nullptr;
    QList<LicenseRow*> _entries;
};

}  // namespace vesk::about
