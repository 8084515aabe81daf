// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/presets/icc_profile_selector.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "core/task.h"
#include "features/presets/form_rows.h"
#include "features/presets/logic/icc_profile_menu.h"
#include "features/presets/logic/preset_editor_view_model.h"
#include "l10n/app_strings.h"
#include "widgets/button.h"
#include "widgets/dialog_await.h"
#include "widgets/glyphs.h"
#include "widgets/panel_field_frame.h"
#include "widgets/progress_spinner.h"
#include "widgets/state_layer.h"
#include "widgets/text_label.h"

namespace vesk::presets {

using widgets::ColorRole;
using widgets::PanelFieldFrame;
using widgets::Theme;

// Lets the user choose, import or delete the ICC profile of one calibration row. The owner calls
// sync to hand over the row and an object name prefix; the closed box then shows the current
// profile, and a click builds a fresh menu from the model. Choices go back to the model through
// choose, remove and startImport, each of which closes the menu first. pickIccFile is the default
// picker for an import: it gives nullopt on cancel, on an empty selection, and when its parent is
// null or gone by the end. The importing state is read from the model and locks box and menu
// alike.
QCoro::Task<std::optional<QString>> pickIccFile(QWidget* parent) {
    const QPointer<QWidget> owner(parent);
    auto* dialog = new QFileDialog(parent);
    const QPointer<QFileDialog> guard(dialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Both letter cases are listed so that the match does not hang on how the platform's dialog
    // treats case.
    dialog->setNameFilter(QStringLiteral("ICC (*.icc *.icm *.ICC *.ICM)"));
    const int result = co_await widgets::openAndAwait(dialog);
    std::optional<QString> path;
    // The dialog is a child of parent and may have been destroyed with it during the wait, so it
    // is read and released only if it still exists.
    if (guard) {
        if (result == QDialog::Accepted && !guard->selectedFiles().isEmpty()) {
            path = guard->selectedFiles().constFirst();
        }
        guard->deleteLater();
    }
    co_return owner ? path : std::nullopt;
}

// The closed selector: the outlined box with the current profile's name and an arrow.
class IccProfileSelector::Box : public QAbstractButton {
public:
    explicit Box(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        return {280, PanelFieldFrame::labelOverhang + PanelFieldFrame::boxHeight};
    }
    QString label;
    // Set while the menu is up, so that the frame keeps its focused look although the popup has
    // taken the keyboard.
    bool open = false;
    // Set during an import; the arrow is then left out because the spinner stands in its place.
    bool busy = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect box = PanelFieldFrame::box(width());
        PanelFieldFrame{label, true, open || hasFocus(), underMouse(), isEnabled()}.paint(painter,
                                                                                          box);
        const Theme& theme = Theme::current();
        const QColor ink = isEnabled() ? theme.color(ColorRole::onSurface)
                                       : widgets::blended(theme.color(ColorRole::surface),
                                                          theme.color(ColorRole::onSurface), 0.38);
        painter.setPen(ink);
        painter.setFont(Theme::font(widgets::TextStyle::bodyLarge));
        // The 40 pixels on the right belong to the arrow, which starts 34 from the edge, so a long
        // name is cut about 6 pixels before it.
        const QRect textBox = box.adjusted(PanelFieldFrame::paddingX, 0, -40, 0);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         widgets::elidedFor(this, painter.fontMetrics(), text(), textBox.width()));
        if (!busy) {
            painter.setFont(widgets::glyphFont(20));
            painter.drawText(QRect(box.right() - 34, box.top(), 24, box.height()), Qt::AlignCenter,
                             widgets::glyphText(u"arrow_drop_down"));
        }
    }
};

namespace {

// One profile of the menu: a check mark where the row prints through it, its name, and for an
// imported profile the button that deletes it.
class ProfileRow : public QWidget {
public:
    // The path goes into the object name, which tells the rows of one menu apart, and into the
    // tool tip, as the visible name may be cut. Disabling the row also disables a delete button
    // placed in it.
    ProfileRow(const IccMenuEntry& entry, const QString& prefix, bool enabled, QWidget* parent)
        : QWidget(parent) {
        setObjectName(prefix + QStringLiteral("_icc_profile_") + entry.profile.path);
        setToolTip(entry.profile.path);
        setEnabled(enabled);
        setMinimumWidth(320);
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 4, 8, 4);
        row->setSpacing(8);
        auto* check = new widgets::ThemedLabel(QString(), widgets::TextStyle::bodyMedium,
                                               ColorRole::primary, this);
        check->setFont(widgets::glyphFont(18));
        // The column keeps its width without a check mark, so all names start at the same place.
        check->setFixedWidth(18);
        check->setText(entry.checked ? widgets::glyphText(u"check") : QString());
        auto* name = new widgets::ThemedLabel(QString(), widgets::TextStyle::bodyMedium,
                                              ColorRole::onSurface, this);
        // The text is cut once, at 240 pixels; that is enough because rows are rebuilt for each
        // menu.
        name->setText(name->fontMetrics().elidedText(entry.displayName, Qt::ElideRight, 240));
        row->addWidget(check);
        row->addWidget(name, 1);
        setMinimumHeight(40);
    }
    // May stay empty; a click on the row then does nothing.
    std::function<void()> onChosen;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release, and only inside the row, so a press can be called off by dragging away.
        // An enabled delete button takes its own clicks, so they do not also choose the profile.
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onChosen) {
            onChosen();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The row paints its own hover layer, since a widget placed in a menu does not get the
        // menu's highlight.
        widgets::StateLayer::paint(painter, rect(), Theme::current().color(ColorRole::onSurface),
                                   widgets::StateLayer::opacity(isEnabled(), false, underMouse()));
    }
};

// The menu owns the action and the action owns the widget, so rows and headings made without a
// parent are freed with the menu.
QWidgetAction* widgetAction(QMenu& menu, QWidget* widget) {
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(widget);
    menu.addAction(action);
    return action;
}

}  // namespace

// The spinner is a child of the box and in no layout; sync places and shows it. The model is kept
// by reference and must outlive the selector.
IccProfileSelector::IccProfileSelector(PresetEditorViewModel& model, core::Scheduler& scheduler,
                                       QWidget* parent)
    : QWidget(parent)
    , _model(model)
    , _picker(&pickIccFile)
    , _box(new Box(this))
    , _spinner(new widgets::ProgressSpinner(scheduler, _box))
    , _help(new widgets::ThemedLabel(QString(), widgets::TextStyle::bodySmall,
                                     ColorRole::onSurfaceVariant, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(_box);
    column->addWidget(_help);
    _help->setWordWrap(true);
    _help->setContentsMargins(PanelFieldFrame::paddingX, 0, 0, 0);
    _spinner->setFixedSize(18, 18);
    _spinner->hide();
    connect(_box, &QAbstractButton::clicked, this, &IccProfileSelector::toggleMenu);
}

void IccProfileSelector::sync(const records::InkCalibrationDraft& row, const QString& prefix) {
    // The row is copied because the menu and its handlers use it later, after the caller's
    // reference may have ended.
    _row = row;
    _prefix = prefix;
    const l10n::AppStrings s = l10n::AppStrings::current();
    const IccProfileMenu menu = IccProfileMenu::build(_model.iccProfiles(), row.iccPath, s);
    _box->setObjectName(prefix + QStringLiteral("_icc_selector"));
    _spinner->setObjectName(prefix + QStringLiteral("_icc_import_progress"));
    _box->label = s.outputProfile();
    _box->setText(menu.currentLabel);
    _box->setToolTip(row.iccPath);
    _box->setAccessibleName(s.outputProfile());
    const bool importing = _model.importingIcc();
    _box->busy = importing;
    // A disabled box sends no clicks, so no menu can be opened from it while an import runs.
    _box->setEnabled(!importing);
    _spinner->setVisible(importing);
    // Puts the 18 pixel spinner where the arrow starts and centres it in the box's height, below
    // the space the label takes. It uses the box's width at the time of this call.
    _spinner->move(_box->width() - 34,
                   PanelFieldFrame::labelOverhang + (PanelFieldFrame::boxHeight - 18) / 2);
    _help->setText(s.iccImportedCopyHelp());
    // An open menu was filled before the import began and its entries are still enabled, so it is
    // closed.
    if (importing && _menu) {
        _menu->close();
    }
    // label and busy are plain fields that trigger no repaint when they change.
    _box->update();
}

void IccProfileSelector::toggleMenu() {
    // A call with the menu open only closes it; the next one builds a new menu.
    if (_menu) {
        _menu->close();
        return;
    }
    // Repeats the check against the model itself, whose state may have changed since the last sync
    // disabled or enabled the box.
    if (_model.importingIcc()) {
        return;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(_prefix + QStringLiteral("_icc_menu"));
    // Each menu is used once and deleted on closing, so its check marks and delete permissions are
    // worked out anew at every opening.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // QMenu hides the tool tips of its actions by default; the legacy entry needs its own to show
    // the full path.
    menu->setToolTipsVisible(true);
    // Filled before popup, so that the menu is measured and placed with its final contents.
    fillMenu(*menu);
    _menu = menu;
    _box->open = true;
    // Tied to the menu's end and not to a choice, so the focused look also goes when the menu is
    // dismissed without one.
    connect(menu, &QObject::destroyed, this, [this] {
        _box->open = false;
        _box->update();
    });
    // Opens at the lower left corner of the box; the label's overhang counts because the box is
    // drawn below it.
    menu->popup(
        _box->mapToGlobal(QPoint(0, PanelFieldFrame::labelOverhang + PanelFieldFrame::boxHeight)));
}

void IccProfileSelector::fillMenu(QMenu& menu) {
    const l10n::AppStrings s = l10n::AppStrings::current();
    const IccProfileMenu contents = IccProfileMenu::build(_model.iccProfiles(), _row.iccPath, s);
    const bool importing = _model.importingIcc();
    // The legacy entry only shows what the row has now and cannot be chosen. Cutting in the middle
    // keeps both the start and the end of the label readable.
    if (contents.legacy) {
        QAction* legacy = menu.addAction(
            menu.fontMetrics().elidedText(contents.currentLabel, Qt::ElideMiddle, 320));
        legacy->setObjectName(_prefix + QStringLiteral("_icc_legacy"));
        legacy->setToolTip(_row.iccPath);
        legacy->setEnabled(false);
    }
    const auto heading = [&](const QString& text) {
        auto* label = new widgets::ThemedLabel(QString(), widgets::TextStyle::labelMedium,
                                               ColorRole::primary);
        label->setText(text);
        label->setContentsMargins(12, 8, 12, 4);
        // A disabled action makes the heading a mere caption that cannot be triggered.
        widgetAction(menu, label)->setEnabled(false);
    };
    const auto entries = [&](const QList<IccMenuEntry>& group, bool deletable) {
        for (const IccMenuEntry& entry : group) {
            auto* row = new ProfileRow(entry, _prefix, !importing, nullptr);
            // A copy, because entry belongs to contents, which is gone when this method returns,
            // while the handlers run later.
            const records::IccProfileItem profile = entry.profile;
            row->onChosen = [this, profile] { choose(profile); };
            if (deletable) {
                // Asked once, while the menu is being filled; the answer sets both the button's
                // state and its tool tip.
                const bool allowed = _model.canDeleteIccProfile(profile);
                auto* deleteButton = new widgets::IconButton(
                    _prefix + QStringLiteral("_icc_delete_") + profile.path,
                    QStringLiteral("delete"), allowed ? s.iccDeleteOption() : s.iccProfileInUse(),
                    widgets::ButtonStyle::text, row);
                deleteButton->setEnabled(allowed);
                // A disabled button shows no tool tip of its own; the row tells why.
                if (!allowed) {
                    row->setToolTip(s.iccProfileInUse());
                }
                connect(deleteButton, &QPushButton::clicked, this,
                        [this, profile] { remove(profile); });
                // The cast relies on the ProfileRow constructor installing a QHBoxLayout. Added
                // last, after the stretching name, the button ends up at the right edge.
                static_cast<QHBoxLayout*>(row->layout())->addWidget(deleteButton);
            }
            widgetAction(menu, row);
        }
    };
    // A group without profiles gets no heading, and the separator appears only between two groups.
    // With no built-in and two imported profiles the menu reads heading, two rows, separator,
    // import.
    if (!contents.builtIn.isEmpty()) {
        heading(s.iccBuiltInProfiles());
        entries(contents.builtIn, false);
    }
    if (!contents.imported.isEmpty()) {
        if (!contents.builtIn.isEmpty()) {
            menu.addSeparator();
        }
        heading(s.iccImportedProfiles());
        entries(contents.imported, true);
    }
    menu.addSeparator();
    QAction* import = menu.addAction(widgets::glyphIcon(u"upload", ColorRole::onSurfaceVariant),
                                     s.iccImportOption());
    import->setObjectName(_prefix + QStringLiteral("_icc_import"));
    import->setEnabled(!importing);
    connect(import, &QAction::triggered, this, [this] { startImport(); });
}

void IccProfileSelector::choose(const records::IccProfileItem& profile) {
    // Closing only schedules the menu's deletion, so profile, which lives in the clicked row's
    // handler, can still be read below.
    if (_menu) {
        _menu->close();
    }
    _model.selectIccProfile(profile, _row);
}

void IccProfileSelector::remove(const records::IccProfileItem& profile) {
    if (_menu) {
        _menu->close();
    }
    // Only the profile is passed on, not the row, as deleting concerns the imported copy itself.
    // The menu offers this just for imported profiles the model allows to be deleted.
    _model.deleteImportedIccProfile(profile);
}

void IccProfileSelector::startImport() {
    if (_menu) {
        _menu->close();
    }
    // The import runs on after this method returns, and the selector may be destroyed meanwhile.
    // The callback therefore holds a guarded pointer and its own copy of the picker instead of
    // this.
    const QPointer<QWidget> self(this);
    IccFilePicker picker = _picker;
    core::spawn(_model.pickAndImportIccProfile(
        [self, picker]() -> QCoro::Task<std::optional<QString>> {
            // Without the selector there is no parent for a file dialog, so the import is told
            // that no file was chosen.
            if (!self) {
                co_return std::nullopt;
            }
            QCoro::Task<std::optional<QString>> picking = picker(self.data());
            // After the wait only the local path is used, none of the lambda's captures.
            const std::optional<QString> path = co_await std::move(picking);
            co_return path;
        },
        _row));
}

}  // namespace vesk::presets
