// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/about/open_source_licenses_page.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/app_strings.h"
#include "widgets/button.h"
#include "widgets/dialog_surface.h"
#include "widgets/glyphs.h"
#include "widgets/progress_spinner.h"
#include "widgets/state_layer.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"

namespace vesk::about {

namespace {

using widgets::ColorRole;
using widgets::TextStyle;

// Shows licence notices as a searchable page of rows that open to their text. The constructor lays
// out the title bar, a spinner and the hidden search field and list, then puts off collecting the
// catalogue until a frame has been drawn. build makes one row per catalogue entry, and from then
// on a change in the search field only shows or hides those rows. Texts and colours are applied in
// separate passes over the rows, so a change of language or palette needs no rebuilding.
constexpr int kPadding = 24;
constexpr int kRowHeight = 48;
constexpr int kTallestText = 360;

// A row's name with the chevron that says whether its text is open.
class RowHeader : public QAbstractButton {
public:
    // The button is checkable, so a click flips its checked state; that state picks the chevron in
    // paintEvent, and the toggled signal drives the row's text.
    RowHeader(const QString& name, QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("open-source-license-") + name);
        setText(name);
        setCheckable(true);
        // Asks Qt to repaint when the pointer enters or leaves, which paintEvent relies on because
        // it reads underMouse.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kRowHeight);
        setFont(widgets::Theme::font(TextStyle::bodyLarge));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const widgets::Theme& theme = widgets::Theme::current();
        QPainter painter(this);
        widgets::StateLayer::paint(
            painter, rect(), theme.color(ColorRole::onSurface),
            widgets::StateLayer::opacity(true, false, underMouse() || hasFocus()));
        if (hasFocus()) {
            widgets::StateLayer::paintFocusRing(painter, QRectF(rect()), 0);
        }
        painter.setPen(theme.color(ColorRole::onSurface));
        painter.setFont(font());
        // The right side keeps 32 pixels free beyond the padding: 24 for the chevron and 8 as a
        // gap. In a header 600 wide the name may run from 24 to 544 and the chevron starts at 552.
        const QRect textBox = rect().adjusted(kPadding, 0, -kPadding - 32, 0);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
        painter.setPen(theme.color(ColorRole::onSurfaceVariant));
        painter.setFont(widgets::glyphFont(24));
        painter.drawText(QRect(width() - kPadding - 24, 0, 24, height()), Qt::AlignCenter,
                         widgets::glyphText(isChecked() ? u"expand_less" : u"expand_more"));
    }
};

}  // namespace

// One notice: a header that opens its text (made on first opening), or, for a notice that
// could not be read, its name and why.
class LicenseRow : public QWidget {
public:
    LicenseRow(LicenseListEntry entry, QWidget* parent)
        : QWidget(parent), _entry(std::move(entry)) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // An unavailable notice gets two labels and no header, so it cannot be opened and _header
        // stays null. Conversely, _reason and _labels are set only here, which is why retranslate
        // and applyColors test them first.
        if (_entry.unavailable()) {
            QLabel* name = widgets::makeTextLabel(
                this, QStringLiteral("open-source-license-") + _entry.name(), TextStyle::bodyLarge);
            name->setText(_entry.name());
            _reason = widgets::makeTextLabel(this, QString(), TextStyle::bodyMedium);
            column->setContentsMargins(kPadding, 12, kPadding, 12);
            column->addWidget(name);
            column->addWidget(_reason);
            // applyColors depends on this order: the first label is tinted as the name, the last
            // as the error.
            _labels = {name, _reason};
            return;
        }
        _header = new RowHeader(_entry.name(), this);
        column->addWidget(_header);
        connect(_header, &QAbstractButton::toggled, this, [this](bool open) { showText(open); });
    }

    const LicenseListEntry& entry() const { return _entry; }

    void retranslate(const l10n::AppStrings& strings) {
        if (_reason) {
            _reason->setText(strings.openSourceLicensesUnavailable());
        }
    }

    void applyColors() {
        if (!_labels.isEmpty()) {
            widgets::tintText(_labels.first(), ColorRole::onSurface);
            widgets::tintText(_labels.last(), ColorRole::error);
        }
    }

private:
    void showText(bool open) {
        // The text box is made once, on the first opening, so a long list does not pay for editors
        // nobody opens. Later toggles only change the holder's visibility.
        if (open && !_text) {
            _holder = new QWidget(this);
            auto* margins = new QHBoxLayout(_holder);
            margins->setContentsMargins(kPadding, 0, kPadding, 12);
            _text = new QPlainTextEdit(_holder);
            margins->addWidget(_text);
            _text->setObjectName(QStringLiteral("open-source-license-text-") + _entry.name());
            _text->setReadOnly(true);
            _text->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
            _text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            _text->setPlainText(_entry.text());
            // The last line has no newline of its own, so it adds one, and one more is spare. A
            // text with 3 newlines counts as 5 lines; at a line spacing of 16 that makes 5 * 16 +
            // 16 = 96 pixels. Lines wrapped by the box are not counted, and whatever exceeds the
            // height scrolls inside it.
            const int lines = static_cast<int>(_entry.text().count(QLatin1Char('\n'))) + 2;
            _text->setFixedHeight(
                std::min(kTallestText, lines * _text->fontMetrics().lineSpacing() + 16));
            layout()->addWidget(_holder);
        }
        if (_holder) {
            _holder->setVisible(open);
        }
    }

    LicenseListEntry _entry;
    RowHeader* _header = nullptr;
    QWidget* _holder = nullptr;
    QPlainTextEdit* _text = nullptr;
    QLabel* _reason = nullptr;
    QList<QLabel*> _labels;
};

OpenSourceLicensesPage::OpenSourceLicensesPage(core::Scheduler& scheduler, QWidget* parent,
                                               CatalogSource source)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), _source(std::move(source)) {
    setObjectName(QStringLiteral("open-source-licenses-page"));

    _back = new widgets::IconButton(QStringLiteral("open-source-licenses-back"),
                                    QStringLiteral("arrow_back"), QString(),
                                    widgets::ButtonStyle::text, this);
    connect(_back, &QPushButton::clicked, this, &QDialog::accept);
    _title = widgets::makeTextLabel(this, QStringLiteral("open-source-licenses-title"),
                                    TextStyle::titleLarge);
    auto* titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(12, 12, kPadding, 12);
    titleBar->setSpacing(8);
    titleBar->addWidget(_back);
    titleBar->addWidget(_title, 1);

    _spinner = new widgets::ProgressSpinner(scheduler, this);
    _spinner->setObjectName(QStringLiteral("open-source-licenses-loading"));

    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("open-source-licenses-search"));
    _search->addAction(widgets::glyphIcon(u"search", ColorRole::onSurfaceVariant),
                       QLineEdit::LeadingPosition);
    _search->setClearButtonEnabled(true);
    _search->setMinimumHeight(44);
    _search->setFont(widgets::Theme::font(TextStyle::bodyLarge));
    _search->hide();
    connect(_search, &QLineEdit::textChanged, this, &OpenSourceLicensesPage::filter);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("open-source-licenses-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    _list = new QWidget;
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(0, 0, 0, kPadding);
    _rows->setSpacing(0);
    // The stretch stays the last item and keeps a short list at the top; build inserts its rows
    // before it.
    _rows->addStretch();
    // _list was made without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(_list);
    scroll->hide();
    _list->setAutoFillBackground(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(titleBar);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(kPadding, 4, kPadding, 12);
    searchRow->addWidget(_search);
    column->addLayout(searchRow);
    column->addWidget(_spinner, 1, Qt::AlignCenter);
    column->addWidget(scroll, 1);

    // No rows exist yet, so these passes reach only the page's own widgets; build repeats them for
    // each row it adds.
    applyColors();
    retranslate();
    coverWindow();
    // Collected after the first frame, so the page appears at once with its indicator.
    core::afterFrame(scheduler, this, [this, scroll] {
        // An empty source gives an empty catalogue, since calling an empty std::function would
        // throw.
        build(_source ? _source() : LicenseCatalog{});
        _spinner->hide();
        _search->show();
        scroll->show();
        // Set last, so that ready() is true only once the rows are built and the list has replaced
        // the spinner.
        _ready = true;
    });
}

LicenseCatalog OpenSourceLicensesPage::bundledCatalog() {
    return collectLicenses(AssetNativeLicenseRepository().loadNotices(), bundledLicenseRegistry());
}

void OpenSourceLicensesPage::build(const LicenseCatalog& catalog) {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    for (const QList<LicenseListEntry>* list : {&catalog.nativeNotices, &catalog.packageNotices}) {
        for (const LicenseListEntry& entry : *list) {
            auto* row = new LicenseRow(entry, _list);
            row->retranslate(strings);
            row->applyColors();
            // The last item is the stretch, so count() - 1 puts the row just before it and keeps
            // catalogue order, which _entries follows too.
            _rows->insertWidget(_rows->count() - 1, row);
            _entries.append(row);
        }
    }
    filter(_search->text());
}

void OpenSourceLicensesPage::filter(const QString& query) {
    // matches expects the query in this form and does not normalise it. Rows are hidden rather
    // than removed, so a text that was open is still open when its row comes back.
    const QString q = query.trimmed().toLower();
    const QString unavailable = l10n::AppStrings::current().openSourceLicensesUnavailable();
    for (LicenseRow* row : _entries) {
        row->setVisible(row->entry().matches(q, unavailable));
    }
}

QStringList OpenSourceLicensesPage::shownNames() const {
    QStringList names;
    for (const LicenseRow* row : _entries) {
        // Asks about visibility relative to the list, so the answer depends on the filter alone
        // and holds even while the page or the scroll area is hidden.
        if (row->isVisibleTo(_list)) {
            names << row->entry().name();
        }
    }
    return names;
}

void OpenSourceLicensesPage::retranslate() {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    setWindowTitle(strings.openSourceLicenses());
    _title->setText(strings.openSourceLicenses());
    _back->setAccessibleLabel(strings.back());
    _search->setPlaceholderText(strings.openSourceLicensesSearch());
    for (LicenseRow* row : _entries) {
        row->retranslate(strings);
    }
    // The wording of unavailable notices has changed, so a query that matched it in the old
    // language may no longer match, or the reverse.
    filter(_search->text());
}

// A full page: the size and place of the main window under the dialogs it was opened from,
// below its menu bar, which stays in sight.
void OpenSourceLicensesPage::coverWindow() {
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    // Climbs from dialog to dialog until a window has no parent. Opened from a dialog that itself
    // belongs to the main window, the page takes the main window's geometry and not the dialog's.
    while (main && main->parentWidget()) {
        main = main->parentWidget()->window();
    }
    if (main) {
        QRect area = main->geometry();
        const auto* mainWindow = qobject_cast<const QMainWindow*>(main);
        if (const QWidget* bar = mainWindow ? mainWindow->menuWidget() : nullptr;
            bar && bar->isVisible()) {
            // setTop moves only the upper edge and leaves the bottom where it is: with a top of
            // 100, a height of 800 and a bar of 30, the page starts at 130 and is 770 high. A top
            // window that is not a QMainWindow has no bar to spare and is covered whole.
            area.setTop(area.top() + bar->height());
        }
        setGeometry(area);
    } else {
        resize(960, 720);
    }
}

void OpenSourceLicensesPage::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), widgets::Theme::current().color(ColorRole::surface));
}

void OpenSourceLicensesPage::changeEvent(QEvent* event) {
    // The labels carry their own tint, so they have to be coloured again when the palette changes.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QDialog::changeEvent(event);
}

void OpenSourceLicensesPage::applyColors() {
    widgets::tintText(_title, ColorRole::onSurface);
    for (LicenseRow* row : _entries) {
        row->applyColors();
    }
}

}  // namespace vesk::about
