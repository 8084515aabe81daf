// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>
#include <vector>

#include <QCoroTask>
#include <QDialog>

class QVBoxLayout;

namespace vesk::widgets {

// A filled choice is the default button, pressed by Enter; a destructive one looks the same but
// only a press of its own takes it, so Enter never deletes or overwrites anything for good.
enum class ChoiceEmphasis { text, filled, destructive };

// Whether the dialog may close without a choice: a dismissible one on Escape and the window's
// close request, one dismissed by an outside click also on a click beside it over its window;
// a forced dialog ignores all of them.
enum class DismissPolicy { dismissible, outsideClick, forced };

struct DialogChoice {
    QString text;
    QString objectName;
    ChoiceEmphasis emphasis = ChoiceEmphasis::text;
};

struct ChoiceRequest {
    QString title;
    QString message;  // shown as plain text; may be empty
    QString objectName;
    DismissPolicy policy = DismissPolicy::dismissible;
};

// A dialog with a title, a message, optional content of the caller's and a row of choice
// buttons at its end.
class ChoiceDialog : public QDialog {
    Q_OBJECT

public:
    ChoiceDialog(QWidget* parent, const ChoiceRequest& request,
                 const std::vector<DialogChoice>& choices);

    // Placed between the message and the buttons; the dialog takes ownership.
    void setContent(QWidget* content);
    // The index of the choice that closed the dialog; none when it was dismissed.
    std::optional<int> chosenIndex() const { return _chosen; }
    DismissPolicy policy() const { return _policy; }

    // Closes the dialog without a choice, whatever its policy.
    void dismiss();
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    void fitToContent();

    DismissPolicy _policy;
    std::optional<int> _chosen;
    QVBoxLayout* _layout = nullptr;
    int _contentIndex = 0;
    bool _dismissing = false;
};

// Opens the dialog and answers the index of the choice made, or none when the dialog was
// dismissed or destroyed. The dialog is deleted afterwards.
QCoro::Task<std::optional<int>> runChoiceDialog(ChoiceDialog* dialog);

template <typename T>
struct Choice {
    T value;
    QString text;
    QString objectName;
    ChoiceEmphasis emphasis = ChoiceEmphasis::text;
};

// Asks over parent's window and answers the chosen value; none when the dialog was dismissed
// or its window went away first.
template <typename T>
QCoro::Task<std::optional<T>> askChoice(QWidget* parent, ChoiceRequest request,
                                        std::vector<Choice<T>> choices) {
    std::vector<DialogChoice> buttons;
    buttons.reserve(choices.size());
    for (const Choice<T>& choice : choices) {
        buttons.push_back({choice.text, choice.objectName, choice.emphasis});
    }
    auto* dialog = new ChoiceDialog(parent, request, buttons);
    const std::optional<int> index = co_await runChoiceDialog(dialog);
    if (!index) {
        co_return std::nullopt;
    }
    co_return choices[static_cast<std::size_t>(*index)].value;
}

}  // namespace vesk::widgets
