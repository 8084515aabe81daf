// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace vesk::widgets {
class ThemedLabel;
}

namespace vesk::setup {

class PrinterSetupViewModel;

// The screen of one wizard step over the view model. The dialog makes a new one whenever the
// step changes and calls sync() on it at once and after every other notification, so a screen keeps only what
// the operator is typing; everything else it shows is read from the model.
class SetupStepView : public QWidget {
    Q_OBJECT

public:
    SetupStepView(PrinterSetupViewModel& model, QWidget* parent) : QWidget(parent), _model(model) {}

    // Shows the model's state and the current language's texts.
    virtual void sync() = 0;

protected:
    PrinterSetupViewModel& model() const noexcept { return _model; }
    // Makes the wizard's error line: the error colour, wrapped, hidden while there is no error.
    static widgets::ThemedLabel* makeErrorLine(QWidget* parent);
    // Shows the model's error in it.
    void syncErrorLine(widgets::ThemedLabel& line) const;
    // A frameless vertical scroll over a column of rows that ends in a stretch; `rows` gets
    // the column.
    static QScrollArea* makeRowScroll(const QString& name, QVBoxLayout*& rows, QWidget* parent);
    // Deletes every row of such a column, keeping its stretch.
    static void clearRows(QVBoxLayout& rows);

private:
    PrinterSetupViewModel& _model;
};

}  // namespace vesk::setup
