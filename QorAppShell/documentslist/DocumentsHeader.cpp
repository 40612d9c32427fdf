/*
 * Turns input in the page's head into calls on the model, and the model's state back into widgets.
 * Typing, a chip or the clear button calls a setter on the model; its rowsChanged, countsChanged
 * and stateChanged signals lead to follow(), which rewrites the widgets and ends in arrange(). The
 * filter bar has no layout of its own, so arrange() sets the geometry of its children and its
 * height, after each follow() and each resize. The search field is a transparent line edit: its
 * frame and focus ring are painted by the header beneath it. While following is off, changes
 * collapse into one stale flag.
 */
#include "documentslist/DocumentsHeader.h"
#include "appearance/TextHelpers.h"

#include "documentslist/DocumentsViewMenus.h"

#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "documentslist/DocumentsColumns.h"
#include "controls/FilterChip.h"
#include "library/ImportLines.h"
#include "library/ImportQueueModel.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <store/documents/DocumentDetail.h>

#include <QActionGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace qor {
namespace {

constexpr int searchHeight = 44;
constexpr int searchMaximum = 560;
// Room kept around the search row in the wide layout for the focus ring, which is painted outside
// the row's own rectangle.
constexpr int ring = 3;

// The identifier serves twice: as the chip's object name, which chip() searches for, and as the
// key the click handler compares.
struct ChipSpec {
    const char* identifier;
    const char* icon;
};
// The order here is the order of the chips on the bar. follow() uses what chip() returns without
// testing it, so an identifier it asks for has to stay in this table.
constexpr ChipSpec chipSpecs[] = {{"documents.missingDate", "calendar"},
                                  {"import.duplicates", "square.on.square"},
                                  {"documents.failed", "exclamationmark.triangle"},
                                  {"documents.kindFilter", "doc"},
                                  {"documents.emailFilter", "envelope"}};

// The first arg() fills %1 with the colour and leaves %2 open, so the same template then takes
// both numbers. With 12 rows shown of 40 the label reads "Showing 12 of 40", the numbers in the
// foreground colour. The colour is written into the text, so a change of theme needs the text made
// anew.
QString countHtml(std::size_t shown, std::int64_t total) {
    const QString number = QStringLiteral("<span style=\"font-weight:500; color:%1\">%2</span>")
                               .arg(Theme::foreground().name(QColor::HexRgb));
    return QStringLiteral("Showing ") + number.arg(groupedNumber(static_cast<qint64>(shown))) + QStringLiteral(" of ") +
           number.arg(groupedNumber(total));
}

} // namespace

DocumentsSearchField::DocumentsSearchField(QWidget* parent) : QLineEdit(parent) {}

// The keys handled here return without reaching QLineEdit, so Return emits no returnPressed and
// Escape does not travel on to a parent. The first Escape empties a filled field and the next one
// gives up the focus.
void DocumentsSearchField::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        if (!text().isEmpty()) {
            clear();
            // clear() emits textChanged but not textEdited, and the model listens to textEdited;
            // without this line the old query would stay in force.
            emit textEdited(QString());
        } else {
            clearFocus();
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        emit toList();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void DocumentsSearchField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // The parent is the search row and its parent is the header, which paints the focus ring. A
    // focus change repaints the line edit alone, so the header has to be told, here and in
    // focusOutEvent. Another widget put between them would send the update to the wrong place.
    if (parentWidget()) parentWidget()->parentWidget()->update();
}

void DocumentsSearchField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (parentWidget()) parentWidget()->parentWidget()->update();
}

// Members are initialized in the order the class declares them, not the order written here.
// searchRow has to be declared before search and clearSearch, and bar before count and viewMenu,
// since they are passed on as parents.
DocumentsHeader::DocumentsHeader(ImportQueueModel* m, bool c, QWidget* parent)
    : QWidget(parent), model(m), compact(c), searchRow(new QWidget(this)), search(new DocumentsSearchField(searchRow)),
      clearSearch(new QToolButton(searchRow)), bar(new QWidget(this)), count(new QLabel(bar)),
      viewMenu(new DocumentsViewMenus(m, c, bar)), note(new QLabel(QStringLiteral("Showing word matches only"), this)) {
    setObjectName(QStringLiteral("documents.headerArea"));
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(14, 0, 8, 0);
    searchLayout->setSpacing(12);
    auto* glass = new QLabel(searchRow);
    glass->setPixmap(
        symbolPixmap(QStringLiteral("magnifyingglass"), Theme::mutedForeground(), 17, devicePixelRatioF()));
    search->setObjectName(QStringLiteral("library.search"));
    search->setPlaceholderText(QStringLiteral("Filter documents by name, type or text"));
    search->setFont(appFont(16));
    search->setFrame(false);
    search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    search->setText(model->query());
    clearSearch->setObjectName(QStringLiteral("documents.clearSearch"));
    clearSearch->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), Theme::mutedForeground()));
    clearSearch->setFixedSize(28, 28);
    clearSearch->setAutoRaise(true);
    clearSearch->setToolTip(QStringLiteral("Clear the search"));
    clearSearch->setAccessibleName(QStringLiteral("Clear Search"));
    clearSearch->setCursor(Qt::ArrowCursor);
    searchLayout->addWidget(glass);
    searchLayout->addWidget(search, 1);
    searchLayout->addWidget(clearSearch);
    searchRow->setFixedHeight(searchHeight);
    searchRow->setMaximumWidth(compact ? QWIDGETSIZE_MAX : searchMaximum);
    // textEdited fires for the user's edits and not for setText(), so follow() can write the
    // model's query into the field without sending it back.
    connect(search, &QLineEdit::textEdited, model, &ImportQueueModel::setQuery);
    connect(search, &DocumentsSearchField::toList, this, &DocumentsHeader::toList);
    connect(clearSearch, &QToolButton::clicked, this, [this] {
        search->clear();
        model->setQuery(QString());
    });

    count->setObjectName(QStringLiteral("library.count"));
    count->setFont(appFont(14));
    count->setTextFormat(Qt::RichText);
    for (const ChipSpec& spec : chipSpecs) {
        const QString id = QString::fromLatin1(spec.identifier);
        auto* chip = new FilterChip(
            QString::fromLatin1(spec.icon),
            [this, id] {
                if (id == QStringLiteral("documents.missingDate")) model->setMissingDateOnly(!model->missingDateOnly());
                if (id == QStringLiteral("import.duplicates")) model->setDuplicatesOnly(!model->duplicatesOnly());
                if (id == QStringLiteral("documents.failed"))
                    model->setStatus(model->status() == ImportStatus::failed ? std::nullopt
                                                                             : std::optional(ImportStatus::failed));
                if (id == QStringLiteral("documents.kindFilter")) model->setKind(std::nullopt);
                if (id == QStringLiteral("documents.emailFilter")) model->setEmails(EmailFilter::all);
            },
            bar);
        chip->setObjectName(id);
        chips.push_back(chip);
    }
    viewMenu->setObjectName(QStringLiteral("documents.viewMenus"));

    note->setObjectName(QStringLiteral("muted"));
    note->setFont(appFont(14));
    auto* column = new QVBoxLayout(this);
    // The wide layout leaves the ring's width at the top and sides; the compact one has 12 pixels
    // all round, which also holds the ring.
    column->setContentsMargins(compact ? 12 : ring, compact ? 12 : ring, compact ? 12 : ring, compact ? 12 : 0);
    column->setSpacing(12);
    column->addWidget(searchRow);
    column->addWidget(bar);
    column->addWidget(note);
    column->addWidget(new ImportMessageLine(model, this));
    connect(model, &ImportQueueModel::rowsChanged, this, &DocumentsHeader::follow);
    connect(model, &ImportQueueModel::countsChanged, this, &DocumentsHeader::follow);
    connect(model, &ImportQueueModel::stateChanged, this, &DocumentsHeader::follow);
    // The colours inside the count's rich text and in paintEvent are read from the theme at that
    // moment, so a new appearance has to run follow() again.
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, &DocumentsHeader::follow);
    follow();
}

// Returns null for an identifier that no chip carries.
FilterChip* DocumentsHeader::chip(const QString& identifier) const {
    for (FilterChip* c : chips)
        if (c->objectName() == identifier) return c;
    return nullptr;
}

void DocumentsHeader::setFollowing(bool on) {
    following = on;
    // The flag is cleared as it is read, so many changes during a pause cost one follow().
    // following has to be set before the call, or follow() would only mark itself stale again.
    if (on && std::exchange(stale, false)) follow();
}

void DocumentsHeader::follow() {
    if (!following) {
        stale = true;
        return;
    }
    const std::int64_t total = model->counts().total();
    // setText() moves the cursor to the end. Writing only a differing text keeps the cursor in
    // place when someone types in the middle of a query.
    if (search->text() != model->query()) search->setText(model->query());
    search->setEnabled(total > 0);
    clearSearch->setVisible(!model->query().isEmpty());
    bar->setVisible(total >= 1);
    note->setVisible(model->wordMatchesOnly());
    count->setText(countHtml(model->rows().size(), total));
    const std::int64_t failed = model->counts().failed;
    const bool failedOnly = model->status() == ImportStatus::failed;
    const QString all = QStringLiteral("Show all documents");
    chip(QStringLiteral("documents.missingDate"))
        ->set(QStringLiteral("%1 with no date").arg(model->missingDateCount()), model->missingDateOnly(),
              model->missingDateOnly() ? all : QStringLiteral("Show only the documents with no document date"));
    // With the filter on, the chip stays even at a count of zero, since clicking it is how the
    // filter is switched off again. The chip for failed documents keeps the same rule.
    chip(QStringLiteral("documents.missingDate"))
        ->setVisible(model->missingDateCount() > 0 || model->missingDateOnly());
    chip(QStringLiteral("import.duplicates"))
        ->set(inflectedCount(model->duplicateCount(), QStringLiteral("possible duplicate")), model->duplicatesOnly(),
              model->duplicatesOnly() ? all : QStringLiteral("Show only the documents that may be copies"));
    chip(QStringLiteral("import.duplicates"))->setVisible(model->duplicateCount() >= 1);
    chip(QStringLiteral("documents.failed"))
        ->set(QStringLiteral("%1 couldn't be read").arg(failed), failedOnly,
              failedOnly ? all : QStringLiteral("Show only the documents that couldn't be read"));
    chip(QStringLiteral("documents.failed"))->setVisible(failed > 0 || failedOnly);
    FilterChip* kind = chip(QStringLiteral("documents.kindFilter"));
    // The label is written only while a kind is set; otherwise the old text remains, unseen, on a
    // hidden chip.
    if (model->kind())
        kind->set(QString::fromStdString(humanizedKey(*model->kind())), true,
                  QStringLiteral("Show every kind of document"));
    kind->setVisible(model->kind().has_value());
    FilterChip* mail = chip(QStringLiteral("documents.emailFilter"));
    // The text is passed with its length, so it need not end in a null character.
    QString mailText =
        QString::fromUtf8(title(model->emails()).data(), static_cast<qsizetype>(title(model->emails()).size()));
    if (model->emailsHidden() >= 1) mailText += QStringLiteral(" (%1 hidden)").arg(model->emailsHidden());
    mail->set(mailText, true, QStringLiteral("Show every document, from email or not"));
    mail->setVisible(model->emails() != EmailFilter::all);
    // Texts and visibility must be final before this, as arrange() measures size hints and skips
    // hidden chips.
    arrange();
    update();
}

void DocumentsHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// One row when everything fits; else the count and the menus, then the chips wrapping below.
void DocumentsHeader::arrange() {
    // A bar that has no width yet is measured by the header's instead.
    const int width = bar->width() > 0 ? bar->width() : this->width();
    // The menus learn their room before their size hint is read below, so a hint that depends on
    // it is up to date.
    viewMenu->setRoom(width);
    std::vector<FilterChip*> shown;
    for (FilterChip* c : chips)
        if (!c->isHidden()) shown.push_back(c);
    const QSize countSize = count->sizeHint(), menuSize = viewMenu->sizeHint();
    int full = countSize.width() + 8 + menuSize.width();
    for (FilterChip* c : shown) full += c->sizeHint().width() + 8;
    // A count 120 wide, menus of 200 and two chips of 100 need 120 + 8 + 200 + 2 × 108 = 544
    // pixels: one row at a width of 544, stacked at 543.
    isStacked = full > width;
    const int rowHeight = std::max({countSize.height(), menuSize.height(), 30});
    if (!isStacked) {
        int x = 0;
        count->setGeometry(x, (rowHeight - countSize.height()) / 2, countSize.width(), countSize.height());
        x += countSize.width() + 8;
        for (FilterChip* c : shown) {
            const QSize s = c->sizeHint();
            c->setGeometry(x, (rowHeight - s.height()) / 2, s.width(), s.height());
            x += s.width() + 8;
        }
        viewMenu->setGeometry(width - menuSize.width(), (rowHeight - menuSize.height()) / 2, menuSize.width(),
                              menuSize.height());
        bar->setFixedHeight(rowHeight);
        return;
    }
    count->setGeometry(0, 0, std::min(countSize.width(), width), countSize.height());
    int y = countSize.height() + 4;
    viewMenu->setGeometry(0, y, menuSize.width(), menuSize.height());
    y += menuSize.height() + 4;
    int x = 0, line = 0;
    for (FilterChip* c : shown) {
        const QSize s = c->sizeHint();
        // The test for x > 0 lets a chip wider than the bar stand first on its line, cut to the
        // width below, instead of leaving an empty line above it. At a width of 300, chips of 120,
        // 120 and 100 start at 0, 128 and, as 256 + 100 is too much, at 0 on the next line.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += line + 8;
            line = 0;
        }
        c->setGeometry(x, y, std::min(s.width(), width), s.height());
        x += s.width() + 8;
        line = std::max(line, s.height());
    }
    // Without chips line is 0, and the bar ends just below the menus.
    bar->setFixedHeight(y + line);
}

void DocumentsHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the centre of the one pixel pen in the middle of a pixel, so
    // straight edges stay sharp.
    const QRectF field = QRectF(searchRow->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 13));
    // A faint shadow, black at 13 of 255, one pixel lower. The field is painted over it, which
    // leaves just the lower edge to see.
    painter.drawRoundedRect(field.translated(0, 1), Theme::controlRadius, Theme::controlRadius);
    painter.setBrush(Theme::background());
    painter.setPen(QPen(Theme::strongBorder(), 1));
    painter.drawRoundedRect(field, Theme::controlRadius, Theme::controlRadius);
    if (!search->hasFocus()) return;
    painter.setPen(QPen(Theme::accentStrong(), 2));
    painter.setBrush(Qt::NoBrush);
    // The path lies 2 pixels outside the field and the pen adds 1 more. With the row at 3 the
    // outer edge comes to 3 + 0.5 - 2 - 1 = 0.5, still inside the widget.
    painter.drawRoundedRect(field.adjusted(-ring + 1, -ring + 1, ring - 1, ring - 1), Theme::cardRadius,
                            Theme::cardRadius);
}

} // namespace qor

#include "moc_DocumentsHeader.cpp"
