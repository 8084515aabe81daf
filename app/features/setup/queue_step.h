// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QStringList>

#include "core/scheduler.h"
#include "features/setup/setup_step_view.h"

class QComboBox;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vesk::widgets {
class Button;
class IconButton;
class ProgressSpinner;
class ThemedLabel;
}  // namespace vesk::widgets

namespace vesk::setup {

class ConnectionModeSelector;

// Choosing the printers: the connection mode, a search, the discovered queues (bound ones
// listed last and disabled) or the custom TCP printer, and the printer's name and endpoint.
class QueueStep : public SetupStepView {
    Q_OBJECT

public:
    QueueStep(PrinterSetupViewModel& model, core::Scheduler& scheduler, QWidget* parent = nullptr);
    void sync() override;

private:
    void syncList();
    void syncFields();
    void rebuildRows(const QStringList& signature);

    widgets::ThemedLabel* _title;
    ConnectionModeSelector* _mode;
    QLineEdit* _search;
    QStackedWidget* _area;
    QWidget* _customPage;
    widgets::ThemedLabel* _driverLabel;
    QComboBox* _driver;
    widgets::ThemedLabel* _customText;
    QWidget* _loadingPage;
    QScrollArea* _listScroll;
    QVBoxLayout* _listLayout;
    widgets::ThemedLabel* _empty;
    widgets::ThemedLabel* _note;
    widgets::IconButton* _refresh;
    widgets::ProgressSpinner* _refreshSpinner;
    widgets::Button* _custom;
    QWidget* _fields;
    widgets::ThemedLabel* _nameLabel;
    QLineEdit* _name;
    QWidget* _hostBox;
    widgets::ThemedLabel* _hostLabel;
    QLineEdit* _host;
    QWidget* _portBox;
    widgets::ThemedLabel* _portLabel;
    QLineEdit* _port;
    widgets::ThemedLabel* _error;
    QStringList _rowSignature;
};

// The port field's text as the model takes it: a decimal integer, 0 for anything else.
std::int64_t portFromText(const QString& text);

}  // namespace vesk::setup
