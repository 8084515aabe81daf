// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QLineEdit>

namespace vesk::workspace {

// The small field for the number of copies: digits only, committed on Return and when the
// operator clicks anywhere outside it (which also takes the focus away), as a count of 1 to 999
// written back into the field. A count that arrives from outside replaces the text only while
// the operator is not typing. Read-only while committing is off.
class WorkspaceCopiesInput : public QLineEdit {
    Q_OBJECT

public:
    static constexpr QSize kSize{58, 36};

    explicit WorkspaceCopiesInput(QWidget* parent = nullptr);
    ~WorkspaceCopiesInput() override;

    void setValue(int value);
    int value() const { return _value; }
    void setCommitEnabled(bool enabled);

signals:
    void committed(int copies);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commit();

    int _value = 1;
    bool _watchingOutside = false;
};

}  // namespace vesk::workspace
