/*
 * Builds the notebook page once in the constructor: a header button, a toolbar, and two slots for
 * the banner and the body. After that, a change of the notebooks, the problem, the search text,
 * the order or the layout ends in rebuild(), which fills both slots anew from the stored fields.
 * Clicks change no notebook here. They go out through the action functions, and the page shows a
 * result once show() hands it fresh data. A delete first passes through a confirmation box.
 */
#include "notebooks/NotebookList.h"

#include "appcore/CommandKeys.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/RetireWidget.h"
#include "appearance/TextTone.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "controls/Banner.h"
#include "controls/PageBody.h"
#include "controls/ToneLabel.h"

#include <theme/Theme.h>

#include <QCollator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

namespace {

// Cuts spaces and tabs off both ends; line breaks and other blanks stay. "  tax 2024\t" gives "tax
// 2024". In a text of blanks alone start runs up to end, the second loop has nothing left to do,
// and the result is empty.
QString trimmedOfSpaces(const QString& text) {
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

QString sortTitle(NotebookList::Sort sort) {
    return sort == NotebookList::Sort::updated ? QStringLiteral("Last updated") : QStringLiteral("Name");
}

// A face that opens its notebook when clicked anywhere, or with Return while it has the focus.
class ClickFace : public QFrame {
public:
    // May be empty, so both handlers test it before calling. card() and row() fill it in after the
    // face is built.
    std::function<void()> clicked;

protected:
    // Acts on the release, not the press: a person who pressed by mistake can drag off the face
    // and let go without opening anything.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked) clicked();
    }
    // Takes both the main Return key and the keypad's Enter. Other keys go to the base class,
    // which ignores what it has no use for, so the parent still gets them.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && clicked) return clicked();
        QFrame::keyPressEvent(event);
    }
};

// A card: the whole face opens the notebook; its corner menu renames or deletes it.
class NotebookCard : public ClickFace {
public:
    // Builds only the looks. card() adds the click, the corner menu and the context menu, so a
    // card made on its own opens nothing.
    NotebookCard(const Notebook& notebook, QWidget* parent) {
        setParent(parent);
        setObjectName(QStringLiteral("notebook.card"));
        setAccessibleName(QString::fromStdString(notebook.name));
        setMinimumHeight(200);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        // The extra 28 at the top clears the corner menu button: it sits 12 down and is 24 high,
        // so it ends at 36, and the content starts at 48.
        column->setContentsMargins(20, 20 + 28, 20, 20);
        column->setSpacing(0);
        auto* emoji = new QLabel(QStringLiteral("📓"), this);
        QFont big = emoji->font();
        big.setPointSize(36);
        emoji->setFont(big);
        column->addWidget(emoji, 0, Qt::AlignLeft | Qt::AlignTop);
        column->addStretch(1);
        auto* name = new ToneLabel(
            QString::fromStdString(notebook.name), appFont(16, QFont::DemiBold), [] { return Theme::foreground(); },
            this);
        name->setObjectName(QStringLiteral("notebook.cardName"));
        name->setLineLimit(2);
        column->addSpacing(12);
        column->addWidget(name);
        // The dot of the object name is escaped in the selector, since a bare ".card" would be
        // read as a class. The hover colour is the accent at alpha 102 of 255, or 40 percent.
        // HexArgb keeps that alpha in the written colour, where a plain name() would drop it.
        keepThemedSheet(this, [] {
            return QStringLiteral("QFrame#notebook\\.card { background: %1; border: 1px solid %2; border-radius: "
                                  "8px; } QFrame#notebook\\.card:hover { border-color: %3; }")
                .arg(Theme::background().name(), Theme::border().name(),
                     QColor(Theme::accent().red(), Theme::accent().green(), Theme::accent().blue(), 102)
                         .name(QColor::HexArgb));
        });
    }
};

} // namespace

// The widget pointers without a default in the class are set here, and rebuild() reads them, so it
// has to stay the last call. The actions are called without a test for empty, so the caller must
// fill in each of them.
NotebookList::NotebookList(Actions a, QWidget* parent) : QWidget(parent), actions(std::move(a)) {
    setObjectName(QStringLiteral("notebook.list"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageBody(1280, 24, true, this);
    outer->addWidget(page);

    auto* header = new QWidget(page);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addStretch(1);
    auto* create = makeButton(QStringLiteral("New Notebook…"), ButtonVariant::primary, false, header);
    setButtonSymbol(create, QStringLiteral("plus"));
    create->setObjectName(QStringLiteral("notebook.new"));
    create->setToolTip(QStringLiteral("New notebook (%1)").arg(CommandKeys::text(QStringLiteral("file.new"))));
    connect(create, &QPushButton::clicked, this, [this] { actions.create(); });
    headerRow->addWidget(create);
    page->addSection(header);

    toolbar = new QWidget(page);
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(12);
    search = new QLineEdit(toolbar);
    search->setObjectName(QStringLiteral("notebook.search"));
    search->setPlaceholderText(QStringLiteral("Search notebooks"));
    search->setFixedSize(256, 36);
    // Fires for typing as well as for setSearch(), so both take the same way to a rebuild.
    connect(search, &QLineEdit::textChanged, this, &NotebookList::rebuild);
    tools->addWidget(search);
    sortButton = makeButton(sortTitle(sort_), ButtonVariant::outline, false, toolbar);
    sortButton->setObjectName(QStringLiteral("notebook.sort"));
    sortButton->setFixedWidth(160);
    sortButton->setToolTip(QStringLiteral("Sort notebooks"));
    auto* sortMenu = new QMenu(sortButton);
    for (Sort each : {Sort::updated, Sort::name}) {
        QAction* item = sortMenu->addAction(sortTitle(each), this, [this, each] { setSort(each); });
        item->setCheckable(true);
        // Choosing a checkable item flips its tick by itself, so picking the current order again
        // would leave it unticked. Setting the ticks from sort_ each time the menu opens keeps
        // them true.
        connect(sortMenu, &QMenu::aboutToShow, item, [this, item, each] { item->setChecked(sort_ == each); });
    }
    sortButton->setMenu(sortMenu);
    tools->addWidget(sortButton);
    gridButton = makeButton(QString(), ButtonVariant::ghost, false, toolbar);
    setButtonSymbol(gridButton, QStringLiteral("square.grid.2x2"));
    gridButton->setToolTip(QStringLiteral("Show as a grid"));
    gridButton->setAccessibleName(QStringLiteral("Grid"));
    gridButton->setObjectName(QStringLiteral("notebook.grid"));
    listButton = makeButton(QString(), ButtonVariant::ghost, false, toolbar);
    setButtonSymbol(listButton, QStringLiteral("list.bullet"));
    listButton->setToolTip(QStringLiteral("Show as a list"));
    listButton->setAccessibleName(QStringLiteral("List"));
    listButton->setObjectName(QStringLiteral("notebook.rows"));
    for (QPushButton* button : {gridButton, listButton}) {
        // Compact: a full-height button is taller than the row of the 36-point search field.
        styleButton(button, ButtonVariant::ghost, true, true);
        button->setCheckable(true);
        button->setFixedSize(38, 36);
        tools->addWidget(button);
    }
    tools->setSpacing(12);
    // A click flips the checkable button before this runs. setGrid() then has rebuild() set both
    // buttons from grid_, so a click on the layout already in use leaves its button pressed and
    // exactly one of the two stays on.
    connect(gridButton, &QPushButton::clicked, this, [this] { setGrid(true); });
    connect(listButton, &QPushButton::clicked, this, [this] { setGrid(false); });
    tools->addStretch(1);
    page->addSection(toolbar);

    auto* bannerHolder = new QWidget(page);
    // The two slots stay in place while their content is swapped, so a new banner or body lands
    // where the old one was.
    bannerSlot = new QVBoxLayout(bannerHolder);
    bannerSlot->setContentsMargins(0, 0, 0, 0);
    page->addSection(bannerHolder);
    auto* bodyHolder = new QWidget(page);
    bodySlot = new QVBoxLayout(bodyHolder);
    bodySlot->setContentsMargins(0, 0, 0, 0);
    page->addSection(bodyHolder, 1);
    rebuild();
}

// Takes over the whole state; no problem text clears the banner without a word.
void NotebookList::show(std::vector<Notebook> given, std::optional<QString> text) {
    // Compared before problem is overwritten, or the two would always match. The same text handed
    // in twice is announced once; a text that went away and came back is announced again.
    const bool announced = text && text != problem;
    notebooks = std::move(given);
    problem = std::move(text);
    rebuild();
    if (announced) announce(this, *problem);
}

// Goes through the field, whose textChanged signal does the rebuild. Setting the text it already
// holds sends no signal and rebuilds nothing.
void NotebookList::setSearch(const QString& text) { search->setText(text); }

void NotebookList::setSort(Sort sort) {
    sort_ = sort;
    sortButton->setText(sortTitle(sort));
    // The button's text alone, such as "Name", wouldn't tell a screen reader user that it sorts;
    // this reads "Sort by name".
    sortButton->setAccessibleName(QStringLiteral("Sort by ") + sortTitle(sort).toLower());
    rebuild();
}

// grid_ alone decides the layout. The two buttons follow it in rebuild() and are never read back.
void NotebookList::setGrid(bool grid) {
    grid_ = grid;
    rebuild();
}

// Static, so it can be called without a list widget; it uses only its arguments and the default
// locale.
std::vector<Notebook> NotebookList::visible(const std::vector<Notebook>& notebooks, const QString& searchText,
                                            Sort sort) {
    // Both sides are brought to the same composed form, so an "é" typed as one code point finds a
    // name that stores it as "e" and an accent. Blanks around the search don't count, those
    // between words do.
    const QString wanted = trimmedOfSpaces(searchText).normalized(QString::NormalizationForm_C);
    std::vector<Notebook> shown;
    for (const Notebook& notebook : notebooks)
        if (wanted.isEmpty() || QString::fromStdString(notebook.name)
                                    .normalized(QString::NormalizationForm_C)
                                    .contains(wanted, Qt::CaseInsensitive))
            shown.push_back(notebook);
    // Nothing is compared for the last update: that order is the one the notebooks were handed in,
    // and the filter above keeps it. A caller must pass them in that order.
    if (sort != Sort::name) return shown;
    // The file browser's order: letters by the locale, digits by their value.
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
    // Puts "Week 2" before "Week 10", which a comparison digit by digit would turn round.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so names that compare as equal, such as "Tax" and "tax", keep the order they came in
    // and don't swap places between rebuilds.
    std::stable_sort(shown.begin(), shown.end(), [&](const Notebook& a, const Notebook& b) {
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
    return shown;
}

QString NotebookList::deleteMessage(const Notebook& notebook) {
    return QStringLiteral("\u201C") + QString::fromStdString(notebook.name) +
           QStringLiteral("\u201D, its chats, notes, reports, mind maps and tables are deleted. Its documents stay in "
                          "your library. This can't be undone.");
}

// Returns at once, with the box still open; the answer comes later through buttonClicked. The
// lambda therefore copies the id, since the notebook passed in may be gone by then.
void NotebookList::confirmDelete(const Notebook& notebook) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete Notebook?"), deleteMessage(notebook),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("notebook.deleteAlert"));
    // The constructor put the long message in the main text. These two calls make the question the
    // main text and move the message to the smaller text below it.
    box->setText(QStringLiteral("Delete Notebook?"));
    box->setInformativeText(deleteMessage(notebook));
    // As the only button with the reject role, this is also what Escape chooses.
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* confirm = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    // Each call makes a new box, so a closed one has to free itself or it would stay a child of
    // the list.
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm, id = notebook.id](QAbstractButton* button) {
        // Only the Delete button itself counts; any other way out of the box leaves the notebook
        // alone.
        if (button == confirm) actions.remove(id);
    });
    box->open();
}

// Shared by cards and rows. The menu belongs to the button and the button to the face, so both go
// when rebuild() replaces the face.
QWidget* NotebookList::rowMenu(const Notebook& notebook, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("notebook.menu"));
    button->setIcon(symbolIcon(QStringLiteral("ellipsis"), Theme::mutedForeground()));
    button->setFixedSize(24, 24);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolTip(QStringLiteral("Rename or delete this notebook"));
    button->setAccessibleName(QStringLiteral("Notebook actions"));
    // Hides the small arrow Qt draws on a tool button that has a menu; the ellipsis has just 24 by
    // 24 to itself.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto* menu = new QMenu(button);
    menu->addAction(QStringLiteral("Rename…"), this, [this, id = notebook.id] { actions.rename(id); });
    menu->addSeparator();
    // Copies the whole notebook, where Rename needs just the id, because the confirmation names
    // it.
    menu->addAction(QStringLiteral("Delete…"), this, [this, notebook] { confirmDelete(notebook); });
    button->setMenu(menu);
    return button;
}

QWidget* NotebookList::card(const Notebook& notebook) {
    auto* face = new NotebookCard(notebook, nullptr);
    // Has Qt repaint the card as the pointer comes and goes, which the border under :hover relies
    // on.
    face->setAttribute(Qt::WA_Hover);
    face->clicked = [this, id = notebook.id] { actions.open(id); };
    QWidget* corner = rowMenu(notebook, face);
    // Placed at the top trailing corner once the card knows its width.
    auto place = [face, corner] { corner->move(face->width() - 12 - corner->width(), 12); };
    // Queued, because the card gets its width only after rebuild() has put it in the grid. The
    // face is the context, so a card deleted before then drops the call. At a width of 400 the
    // button goes to x = 400 - 12 - 24 = 364.
    QMetaObject::invokeMethod(face, place, Qt::QueuedConnection);
    face->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(face, &QWidget::customContextMenuRequested, this, [this, face, notebook](const QPoint& at) {
        QMenu menu;
        menu.addAction(QStringLiteral("Open"), this, [this, id = notebook.id] { actions.open(id); });
        menu.addAction(QStringLiteral("Rename…"), this, [this, id = notebook.id] { actions.rename(id); });
        menu.addSeparator();
        menu.addAction(QStringLiteral("Delete…"), this, [this, notebook] { confirmDelete(notebook); });
        // The point arrives in the card's own coordinates, while a menu opens in screen
        // coordinates.
        menu.exec(face->mapToGlobal(at));
    });
    return face;
}

QWidget* NotebookList::row(const Notebook& notebook) {
    auto* line = new ClickFace;
    line->setObjectName(QStringLiteral("notebook.row"));
    line->setFocusPolicy(Qt::StrongFocus);
    // rebuild() counts 44 for each row when it fixes the height of the list; change both together.
    line->setMinimumHeight(44);
    line->setAccessibleName(QString::fromStdString(notebook.name));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(12);
    layout->addWidget(new QLabel(QStringLiteral("📓"), line));
    auto* name = new QLabel(line);
    name->setFont(appLabelFont());
    name->setToolTip(QString::fromStdString(notebook.name));
    // Measured with the label's font, so the font must be set first. A name wider than 600 loses
    // its middle, keeping start and end readable; the tooltip and the accessible name hold it
    // whole.
    name->setText(name->fontMetrics().elidedText(QString::fromStdString(notebook.name), Qt::ElideMiddle, 600));
    layout->addWidget(name);
    layout->addStretch(1);
    layout->addWidget(rowMenu(notebook, line));
    line->clicked = [this, id = notebook.id] { actions.open(id); };
    return line;
}

QWidget* NotebookList::emptyPage() {
    // Trimmed the same way as in visible(), so a search of blanks counts as none. Such a search
    // drops no notebook, so an empty result then means there are none at all.
    const bool searching = !trimmedOfSpaces(search->text()).isEmpty();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("notebook.empty"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 64, 0, 64);
    column->setSpacing(0);
    auto* icon = new QLabel(page);
    // Drawn at the screen's pixel ratio, so it stays sharp on a dense display.
    icon->setPixmap(symbolPixmap(QStringLiteral("book"), Theme::mutedForeground(), 44, devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* title =
        new QLabel(searching ? QStringLiteral("No matching notebooks") : QStringLiteral("No notebooks yet"), page);
    title->setFont(appFont(18, QFont::Medium));
    markAccessibleHeading(title);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    auto* detail = new QLabel(
        searching ? QStringLiteral("No notebook name contains \u201C") + search->text() + QStringLiteral("\u201D.")
                  : QStringLiteral("A notebook gathers documents so you can ask about just those."),
        page);
    detail->setFont(appBodyFont());
    keepTextTone(detail, Theme::Color::mutedForeground);
    column->addWidget(detail, 0, Qt::AlignHCenter);
    if (!searching) {
        column->addSpacing(16);
        auto* create = makeButton(QStringLiteral("Create Notebook…"), ButtonVariant::primary, false, page);
        setButtonSymbol(create, QStringLiteral("plus"));
        create->setObjectName(QStringLiteral("notebook.createFirst"));
        connect(create, &QPushButton::clicked, this, [this] { actions.create(); });
        column->addWidget(create, 0, Qt::AlignHCenter);
    }
    return page;
}

// Makes the cards or rows anew each time, so nothing that must last may be kept in them. The
// search field lies outside the two slots and keeps its text and focus while the person types.
void NotebookList::rebuild() {
    toolbar->setVisible(!notebooks.empty());
    gridButton->setChecked(grid_);
    listButton->setChecked(!grid_);
    // The pointer is cleared as the old banner goes, so a pass without a problem doesn't leave it
    // pointing at a retired widget. On the first pass it is null.
    retireWidget(std::exchange(banner, nullptr));
    if (problem) {
        auto* dismiss = makeButton(QStringLiteral("Dismiss"), ButtonVariant::ghost, true);
        dismiss->setObjectName(QStringLiteral("notebook.dismissProblem"));
        // Only asks the page to drop the problem. The banner stays until show() comes without one.
        connect(dismiss, &QPushButton::clicked, this, [this] { actions.dismiss(); });
        banner = new Banner(Banner::Style::destructive, QStringLiteral("exclamationmark.triangle"), *problem,
                            std::nullopt, {dismiss});
        bannerSlot->addWidget(banner);
    }
    // No reset to null is needed here, since each of the three branches below sets body again.
    retireWidget(body);
    const std::vector<Notebook> shown = visible(notebooks, search->text(), sort_);
    if (shown.empty()) {
        body = emptyPage();
    } else if (grid_) {
        body = new QWidget;
        body->setObjectName(QStringLiteral("notebook.cards"));
        auto* grid = new QGridLayout(body);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(16);
        // Equal stretch on all three columns keeps a lone card at a third of the width instead of
        // the whole.
        for (int column = 0; column < 3; ++column) grid->setColumnStretch(column, 1);
        // Fills row by row: the fifth card, i = 4, goes to row 1, column 1.
        for (std::size_t i = 0; i < shown.size(); ++i)
            grid->addWidget(card(shown[i]), static_cast<int>(i / 3), static_cast<int>(i % 3));
    } else {
        body = new QFrame;
        body->setObjectName(QStringLiteral("notebook.rowsList"));
        keepThemedSheet(body, [] {
            return QStringLiteral("QFrame#notebook\\.rowsList { border: 1px solid %1; border-radius: 8px; }")
                .arg(Theme::border().name());
        });
        auto* rows = new QVBoxLayout(body);
        rows->setContentsMargins(0, 8, 0, 8);
        rows->setSpacing(0);
        for (const Notebook& notebook : shown) rows->addWidget(row(notebook));
        // 44 for each row plus the 8 above and 8 below: three rows make 3 * 44 + 16 = 148.
        body->setFixedHeight(static_cast<int>(shown.size()) * 44 + 16);
    }
    bodySlot->addWidget(body, 0, Qt::AlignTop);
}

} // namespace qor

#include "moc_NotebookList.cpp"
