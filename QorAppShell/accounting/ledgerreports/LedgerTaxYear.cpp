/*
 * Builds two accounting reports as widgets: a calendar year's tax documents with its spending by
 * category and payee, and spending by payee over all years. The first reads library rows in a
 * store task, figures them in a compute task and then rebuilds its whole content from the result.
 * The second draws its grid from the transactions at once, and again after a read of names and
 * paid bills that starts when it is shown. Tasks get shared or copied inputs, never the widget's
 * own fields. In both, `shown` holds the last good result, feeds the export and is emptied on
 * failure.
 */
#include "accounting/ledgerreports/LedgerTaxYear.h"

#include "base/DocumentKind.h"
#include "appearance/AccessibleHeading.h"
#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "states/EmptyState.h"
#include "accounting/ledgerkit/LedgerAlert.h"
#include "helpers/LedgerCSVExport.h"
#include "accounting/ledgerreports/LedgerReportTable.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "appcore/LedgerText.h"
#include "states/LoadedView.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"
#include "appcore/UserMessage.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/money/DueEventStore.h>
#include <store/cards/EntityNameStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <charconv>
#include <set>

namespace qor {
namespace {

// Both roles sit on the same items as LedgerTable::idRole, so the three values must stay distinct.
constexpr int toneRole = Qt::UserRole + 10;
constexpr int strongRole = Qt::UserRole + 11;
// plain has to stay first: a cell without a stored tone reads as 0 in paint(), and that must mean
// the ordinary colour.
enum Tone { plain, negative, link };
constexpr int cellPadding = 16;
constexpr std::size_t paperColumns = 4; // amount columns that fit beside a label on paper

// A whole text as a decimal integer, with an optional sign.
std::optional<int> decimal(const QString& text) {
    // from_chars takes a leading minus but no plus, so a plus is stepped over by hand. "+7" gives
    // 7, "-7" gives -7, while "+-7" and a lone "+" keep their plus and fail to parse.
    if (text.isEmpty()) return std::nullopt;
    const std::string ascii = text.toStdString();
    const std::size_t start = ascii[0] == '+' && ascii.size() > 1 && ascii[1] != '-' ? 1 : 0;
    int value = 0;
    const char* end = ascii.data() + ascii.size();
    const auto [at, error] = std::from_chars(ascii.data() + start, end, value);
    // The parse must reach the end of the text, so "12a" is refused rather than read as 12. A
    // number too large for int gives an error and also ends up as no value.
    if (error != std::errc() || at != end || start == ascii.size()) return std::nullopt;
    return value;
}

// The year of a day text's first four characters.
std::optional<int> dayYear(const std::optional<std::string>& day) {
    if (!day) return std::nullopt;
    // "2024-03-01" gives 2024. A text whose first four characters are not wholly a number gives no
    // year, and callers then leave the row or transaction out.
    return decimal(QString::fromStdString(*day).left(4));
}

// Amount text for the CSV file, in the cached home currency. Tables and paper use ledgerMoneyText
// instead.
QString plainAmount(std::int64_t cents) {
    return QString::fromStdString(HomeCurrency::plainAmountText(cents, HomeCurrency::cachedCode()));
}

QString asQString(const std::string& value) { return QString::fromStdString(value); }

// An empty title counts as none and falls back to the row's name. The reference points into the
// row, so the row has to outlive it.
const std::string& documentTitle(const LibraryRow& row) {
    return row.title && !row.title->empty() ? *row.title : row.name;
}

// Cells of the report tables: amounts with digits of equal width, shrinking to 80 % before they
// elide, negative amounts in red, document titles in the link colour, the total row semibold.
class TaxReportCellDelegate : public QStyledItemDelegate {
public:
    explicit TaxReportCellDelegate(LedgerTable* table) : QStyledItemDelegate(table), table(table) {}

    // Draws the whole cell itself without calling the base class, so any further state, such as
    // selection, would have to be painted here as well.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        const QRect cell = option.rect;
        if (index.row() == table->hoveredRow()) {
            QColor fill = Theme::muted();
            // Scales the theme colour's own alpha instead of setting one: an opaque colour ends at
            // 0.6, one at 0.5 ends at 0.3.
            fill.setAlphaF(0.6f * fill.alphaF());
            p->fillRect(cell, fill);
        }
        // A one pixel line along the bottom edge parts the rows; the last row goes without, so the
        // table does not end in a rule.
        if (index.row() != index.model()->rowCount() - 1)
            p->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), Theme::border());
        const QRect inner = cell.adjusted(cellPadding, 0, -cellPadding, 0);
        const QString shown = index.data(Qt::DisplayRole).toString();
        const int tone = index.data(toneRole).toInt();
        p->setPen(tone == negative ? Theme::destructive() : tone == link ? Theme::accent() : Theme::foreground());
        p->setFont(appFont(14, index.data(strongRole).toBool() ? QFont::DemiBold : QFont::Normal));
        // The column's trailing flag, not the cell's content, decides between amount drawing and
        // text drawing. The model must therefore have no more columns than the table, which
        // reportTable() ensures by sizing it from the same list.
        const bool trailing = table->columns()[static_cast<std::size_t>(index.column())].trailing;
        if (trailing) {
            drawAmountText(*p, inner, Qt::AlignRight | Qt::AlignVCenter, shown);
        } else {
            // Measured with the same equal-width digits it is drawn with; the plain font metrics
            // could give another width, and the text would be cut too early or run over.
            const QString fitted = tabularWidth(p->font(), shown) > inner.width()
                                       ? p->fontMetrics().elidedText(shown, Qt::ElideRight, inner.width())
                                       : shown;
            drawTabularText(*p, inner, Qt::AlignLeft | Qt::AlignVCenter, fitted);
        }
        p->restore();
    }

    // Rows are 48 pixels high whatever they hold, and the width is simply the one offered.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), 48};
    }

private:
    // Also the delegate's QObject parent, so the pointer stays good for as long as the delegate
    // lives.
    LedgerTable* table;
};

// Hands back the table and, through `model`, its still empty model, which the caller fills row by
// row. Delegate and model are children of the table and go with it, so neither may be deleted
// separately.
LedgerTable* reportTable(const std::vector<LedgerColumn>& columns, QStandardItemModel** model, QWidget* parent) {
    auto* table = new LedgerTable(columns, false, parent);
    table->setItemDelegate(new TaxReportCellDelegate(table));
    *model = new QStandardItemModel(0, static_cast<int>(columns.size()), table);
    table->setModel(*model);
    return table;
}

QStandardItem* item(const QString& shown, Tone tone = plain, bool strong = false) {
    auto* cell = new QStandardItem(shown);
    cell->setData(tone, toneRole);
    cell->setData(strong, strongRole);
    return cell;
}

// The sign picks the tone: -500 cents is drawn in the destructive colour, 0 and above in the
// ordinary one.
QStandardItem* amountItem(std::int64_t cents, bool strong = false) {
    return item(ledgerMoneyText(cents, false), cents < 0 ? negative : plain, strong);
}

// Callers cast the returned box's layout to QVBoxLayout to add their content below the heading, so
// the layout type here must not change without them.
QWidget* section(const QString& title, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QLabel(title, box);
    heading->setFont(appFont(16, QFont::DemiBold));
    markAccessibleHeading(heading);
    column->addWidget(heading);
    return box;
}

QPushButton* exportButton(const QString& help, QWidget* parent) {
    auto* button = makeButton(QStringLiteral("Export\u2026"), ButtonVariant::outline, true, parent);
    button->setObjectName(QStringLiteral("report.export"));
    button->setIcon(symbolIcon(QStringLiteral("square.and.arrow.up")));
    button->setToolTip(help);
    return button;
}

// Stands in until entity names have been read, and again when the read for the payee report fails.
EntityResolver emptyResolver() { return EntityResolver({}, {}, {}); }

// A grid's rows, one amount column per grid column, and its total row.
std::vector<PaperRow> gridPaperRows(const LedgerReportGrid& grid, std::size_t first) {
    // `first` leaves out leading amount columns but never the label: with six amounts and first 2,
    // a row holds its label and amounts 2 to 5. The total row skips the same columns, which keeps
    // it aligned with the lines above.
    std::vector<PaperRow> rows;
    for (const LedgerReportGrid::Row& row : grid.rows) {
        QStringList cells{asQString(row.label)};
        for (std::size_t i = first; i < row.cents.size(); ++i) cells << ledgerMoneyText(row.cents[i], false);
        rows.push_back({PaperRow::Kind::line, cells, 0});
    }
    if (grid.showsTotal) {
        QStringList cells{QStringLiteral("Total")};
        const std::vector<std::int64_t> totals = grid.columnTotals();
        for (std::size_t i = first; i < totals.size(); ++i) cells << ledgerMoneyText(totals[i], false);
        rows.push_back({PaperRow::Kind::total, cells, 0});
    }
    return rows;
}

} // namespace

// The tax year's figures.

std::optional<int> LedgerTaxYear::taxYear(const LibraryRow& row) {
    // A year in the title beats the date: a document titled "W-2 2022" and dated 2024-06-01
    // belongs to 2022. Of several years in a title the first one counts.
    if (row.title) {
        // Four digits starting with 19 or 20 and standing alone as a word: "1099" does not match,
        // nor does "20231" or "W2_2023", since digits and the underscore are word characters. With
        // Unicode properties on, accented letters are too. Being static, the pattern is compiled
        // once.
        static const QRegularExpression named(QStringLiteral("\\b(?:19|20)[0-9][0-9]\\b"),
                                              QRegularExpression::UseUnicodePropertiesOption);
        const QRegularExpressionMatch found = named.match(QString::fromStdString(*row.title));
        if (found.hasMatch()) return found.captured(0).toInt();
    }
    const std::optional<int> year = dayYear(row.date);
    if (!year) return std::nullopt;
    // Characters 5 and 6 of a day like "2024-02-10", here "02", which reads as 2. If they are no
    // number, the date's own year is used unchanged.
    const std::optional<int> month = decimal(QString::fromStdString(*row.date).mid(5, 2));
    // Wage statements and 1099s come early in the next year; a bill with a due date is of its own year.
    if (month && !row.dueDate && *month <= 4) return *year - 1;
    return year;
}

// The years offered in the picker, newest first and without repeats, because the set sorts
// downwards. Last year is in it even with no data at all, which matches the year the report starts
// on.
std::vector<int> LedgerTaxYear::availableYears(const std::vector<LibraryRow>& rows,
                                               const std::vector<LedgerTransaction>& transactions, int currentYear) {
    std::set<int, std::greater<>> years{currentYear - 1};
    for (const LibraryRow& row : rows)
        if (row.type == DocumentKind::taxDocument)
            if (const auto year = taxYear(row)) years.insert(*year);
    // The paid date decides when there is one: an entry dated 2023-12-30 and paid 2024-01-05 adds
    // 2024 and not 2023. One without a readable year adds nothing.
    for (const LedgerTransaction& transaction : transactions)
        if (const auto year = transaction.paidDate ? dayYear(*transaction.paidDate) : dayYear(transaction.date))
            years.insert(*year);
    return {years.begin(), years.end()};
}

// Days written year first sort correctly as plain text. Undated rows compare as empty text and
// come first, and the id settles equal dates, so the order is the same on every run although
// std::sort is not stable.
bool LedgerTaxYear::dateOrder(const LibraryRow& a, const LibraryRow& b) {
    // The conditional yields a temporary string, and binding it to the const reference keeps it
    // alive until the function returns.
    const std::string& left = a.date ? *a.date : std::string();
    const std::string& right = b.date ? *b.date : std::string();
    if (left != right) return left < right;
    return a.id < b.id;
}

// Keeps saved rows in the home currency that are not duplicates. Amounts are later formatted as
// home currency without another check, so a foreign amount let through here would appear as if it
// were home money.
std::vector<LibraryRow> LedgerTaxYear::reportable(std::vector<LibraryRow> rows) {
    std::erase_if(rows, [](const LibraryRow& row) {
        return row.status != ImportStatus::saved || row.duplicateOf || !row.isHomeCurrency();
    });
    return rows;
}

// Filters only by type and year, so callers pass rows that have already been through reportable(),
// as load() does.
LedgerTaxYear::LedgerTaxYear(const std::vector<LibraryRow>& rows, const std::vector<LedgerTransaction>& transactions,
                             int y, const EntityResolver& resolver)
    : year(y) {
    // taxYear() returns an optional, and an empty one never equals a year, so documents without a
    // readable year are left out of every year's report.
    for (const LibraryRow& row : rows)
        if (row.type == DocumentKind::taxDocument && taxYear(row) == year) documents.push_back(row);
    std::sort(documents.begin(), documents.end(), dateOrder);
    // Both ends are days of the year itself: for 2023, "2023-01-01" and "2023-12-31". Category
    // spending and the payee grid share them, so the two sections cover the same period.
    const std::string first = std::to_string(year) + "-01-01", last = std::to_string(year) + "-12-31";
    spending = LedgerProfitLoss(transactions, first, last);
    LedgerReportChoices spec;
    spec.rows = LedgerReportChoices::Rows::payees;
    spec.types = {AccountType::revenue, AccountType::expense};
    // A single total column is asked for, because the CSV rows and the screen section read just
    // the first amount of each payee row.
    spec.columns = LedgerReportChoices::Columns::total;
    spec.start = first;
    spec.end = last;
    payees = LedgerReportGrid::forPayees(spec, transactions, resolver);
}

// Puts the expense lines into the same one-column grid shape as the payees, so the CSV, paper and
// screen code can treat both kinds of spending alike.
LedgerReportGrid LedgerTaxYear::categoryGrid() const {
    LedgerReportGrid grid;
    grid.columns = {std::to_string(year)};
    for (const LedgerProfitLoss::Line& line : spending.expenses) grid.rows.push_back({line.name, {line.cents}});
    grid.heading = "Category";
    grid.showsTotal = true;
    return grid;
}

QString LedgerTaxYear::fileName() const { return QStringLiteral("calendar-year-%1.csv").arg(year); }

QStringList LedgerTaxYear::csvHeader() {
    return {QStringLiteral("Section"), QStringLiteral("Name"), QStringLiteral("Date"), QStringLiteral("Amount")};
}

// Flattens the three sections into one list, each row with four cells in the order of csvHeader().
// A missing date or amount becomes an empty cell, never a zero.
QList<QStringList> LedgerTaxYear::csvRows() const {
    QList<QStringList> rows;
    for (const LibraryRow& document : documents)
        rows.append({QStringLiteral("Tax Documents"), asQString(documentTitle(document)),
                     asQString(document.date.value_or("")),
                     document.totalCents ? plainAmount(*document.totalCents) : QString()});
    auto add = [&rows](const QString& name, const LedgerReportGrid& grid) {
        for (const LedgerReportGrid::Row& row : grid.rows)
            rows.append(
                {name, asQString(row.label), QString(), row.cents.empty() ? QString() : plainAmount(row.cents[0])});
        // Adding up the columns can throw when a total overflows. figure() relies on this to find
        // the overflow in its task, and exportCSV() catches it.
        const std::vector<std::int64_t> totals = grid.columnTotals();
        rows.append({name, QStringLiteral("Total"), QString(), totals.empty() ? QString() : plainAmount(totals[0])});
    };
    add(QStringLiteral("Spending by Category"), categoryGrid());
    add(QStringLiteral("Spending by Payee"), payees);
    return rows;
}

// The tax year report.

LedgerTaxYearReport::LedgerTaxYearReport(std::vector<LedgerTransaction> transactions, Open o, QWidget* parent)
    : LedgerTaxYearReport(std::make_shared<const std::vector<LedgerTransaction>>(std::move(transactions)), std::move(o),
                          parent) {}

// `figuring` is a separate task owner: loads run under `this`, so a newer figuring replaces an
// older one without touching a load in progress, and a failed load can drop the figuring alone.
LedgerTaxYearReport::LedgerTaxYearReport(Rows transactions, Open o, QWidget* parent)
    : QWidget(parent), all(std::move(transactions)), open(std::move(o)), chosenYear(QDate::currentDate().year() - 1),
      figuring(new QObject(this)) {
    setObjectName(QStringLiteral("taxYear"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The view must exist before load(), whose handlers report into it. The callback lets the view
    // start a load again.
    view = new LoadedView(
        QStringLiteral("Couldn\u2019t read the tax year"), 3, [this] { load(); }, std::nullopt, this);
    column->addWidget(view);
    LibraryChanges::onChange(this, ledgerChanges, [this] { load(); });
    load();
}

// Wraps the rows in a shared const vector, so that figuring for another year passes a pointer
// along instead of copying every transaction.
void LedgerTaxYearReport::setTransactions(std::vector<LedgerTransaction> transactions) {
    setTransactions(std::make_shared<const std::vector<LedgerTransaction>>(std::move(transactions)));
}

void LedgerTaxYearReport::setTransactions(Rows transactions) {
    all = std::move(transactions);
    // Before the first load there are no library rows to figure with. Nothing is lost by skipping:
    // the load's answer calls figure(), which takes the rows and year as they are then.
    if (source) figure();
}

void LedgerTaxYearReport::setYear(int year) {
    // Picking the year already chosen does no work and emits no loadFinished().
    if (year == chosenYear) return;
    chosenYear = year;
    if (source) figure();
}

// A newer load takes the ticket, so the answer of one a library change replaced is dropped.
void LedgerTaxYearReport::load() {
    AppTasks::shared().library(
        this,
        [](ImportStore& store) {
            // Filled here and then handed on as const, so the widget and later compute tasks can
            // share one copy without locking.
            auto read = std::make_shared<Source>(
                Source{LedgerTaxYear::reportable(store.rows().libraryRows("")), emptyResolver()});
            read->resolver = store.entityNames().entityResolver();
            return std::shared_ptr<const Source>(std::move(read));
        },
        [this](const Outcome<std::shared_ptr<const Source>>& outcome) {
            if (outcome.ok()) {
                // loadFinished() is not emitted on this path; figure() does it once the figures
                // are displayed or have failed.
                source = outcome.value();
                return figure();
            }
            // Figures still being worked out from the previous source would otherwise arrive later
            // and cover the failure message.
            AppTasks::shared().drop(figuring);
            // With no source, setYear() and setTransactions() only store their values until a load
            // succeeds again.
            source.reset();
            shown.reset();
            view->setFailed(userMessage(outcome.error()));
            emit loadFinished();
        });
}

// A newer request takes the ticket, so figures of a year or rows already replaced are dropped.
void LedgerTaxYearReport::figure() {
    AppTasks::shared().compute(
        figuring,
        [read = source, rows = all, year = chosenYear] {
            LedgerTaxYear figures(read->rows, *rows, year, read->resolver);
            figures.csvRows(); // the totals overflow here, before anything is shown
            return std::make_shared<const Figured>(Figured{
                std::move(figures), LedgerTaxYear::availableYears(read->rows, *rows, QDate::currentDate().year())});
        },
        [this](const Outcome<std::shared_ptr<const Figured>>& outcome) {
            if (outcome.ok()) {
                display(*outcome.value());
            } else {
                // Only the figures are dropped. The source stays, so choosing another year can
                // still succeed without reading the library again.
                shown.reset();
                view->setFailed(userMessage(outcome.error()));
            }
            emit loadFinished();
        });
}

void LedgerTaxYearReport::display(const Figured& figured) {
    shown = figured.figures;
    // Has to be asked before setContent() puts a new picker in place of the old one. Restoring the
    // focus afterwards lets someone using the keyboard go on changing years.
    const bool pickerFocused = focusWidget() && qobject_cast<PopupSelect*>(focusWidget());
    auto* content = new QWidget(view);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    QWidget* sections = sectionsOf(*shown, content);
    sections->setObjectName(QStringLiteral("taxYear.sections"));
    column->addWidget(header(*shown, figured.years, content));
    column->addWidget(sections);
    column->addStretch(1);
    // The content is complete before it is handed over, so the earlier figures stay up until the
    // new ones are ready.
    view->setContent(content);
    if (pickerFocused) content->findChild<PopupSelect*>()->setFocus();
}

QWidget* LedgerTaxYearReport::header(const LedgerTaxYear& figures, const std::vector<int>& years, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    std::vector<PopupOption> options;
    // Each year serves as both value and label. The value comes back as text when picked, and
    // decimal() turns it into a number again.
    for (int year : years) options.push_back({QString::number(year), QString::number(year)});
    auto* picker = new PopupSelect(QStringLiteral("Calendar Year"), std::nullopt, options, QString::number(chosenYear),
                                   120, 40, row);
    picker->setObjectName(QStringLiteral("taxYear.year"));
    connect(picker, &PopupSelect::selected, this, [this](const QString& value) {
        if (const auto year = decimal(value)) setYear(*year);
    });
    line->addWidget(picker, 0, Qt::AlignBottom);
    line->addStretch(1);
    auto* print = new PrintReportButton(
        QStringLiteral("Calendar Year %1").arg(figures.year), [figures] { return paper(figures); }, row);
    print->setObjectName(QStringLiteral("report.print"));
    line->addWidget(print, 0, Qt::AlignBottom);
    auto* exporting =
        exportButton(QStringLiteral("Save this year's documents and spending as a spreadsheet file (CSV)"), row);
    // Any new figures build a new button, so the ones shown are the ones this button exports.
    connect(exporting, &QPushButton::clicked, this, [this] {
        if (shown) exportCSV(*shown);
    });
    line->addWidget(exporting, 0, Qt::AlignBottom);
    return row;
}

// Lays out the same three sections as the screen in the same order, working only from the figures
// passed in and not from any widget state.
PaperReport LedgerTaxYearReport::paper(const LedgerTaxYear& figures) {
    const QString year = QStringLiteral("Calendar Year %1").arg(figures.year);
    PaperReport out = PaperReport::titled(year, year);
    out.blocks.push_back(PaperBlock::paragraph(QStringLiteral("Tax Documents"), PaperBlock::Tone::strong));
    if (figures.documents.empty()) {
        out.blocks.push_back(PaperBlock::paragraph(QStringLiteral("No tax documents for %1").arg(figures.year),
                                                   PaperBlock::Tone::muted));
    } else {
        std::vector<PaperRow> rows;
        for (const LibraryRow& document : figures.documents)
            rows.push_back(
                {PaperRow::Kind::line,
                 {asQString(documentTitle(document)),
                  document.issuer && !document.issuer->empty() ? asQString(*document.issuer) : QStringLiteral("-"),
                  payablesDisplayDate(document.date ? std::optional(asQString(*document.date)) : std::nullopt),
                  document.totalCents ? ledgerMoneyText(*document.totalCents, false) : QStringLiteral("-")},
                 0});
        out.blocks.push_back(PaperBlock::table({{QStringLiteral("Document"), false, PaperColumn::Width::fill},
                                                {QStringLiteral("From"), false, PaperColumn::Width::fit},
                                                {QStringLiteral("Date"), false, PaperColumn::Width::fit},
                                                {QStringLiteral("Amount"), true, PaperColumn::Width::fit}},
                                               std::move(rows)));
    }
    const auto spending = [&](const QString& title, const LedgerReportGrid& grid, const QString& head) {
        out.blocks.push_back(PaperBlock::paragraph(title, PaperBlock::Tone::strong));
        if (grid.rows.empty()) {
            out.blocks.push_back(
                PaperBlock::paragraph(QStringLiteral("No spending in %1").arg(figures.year), PaperBlock::Tone::muted));
            return;
        }
        // Works on a copy because the total row depends on showsTotal and the figures passed in
        // are const. Paper thus gets a total for payees as well as categories.
        LedgerReportGrid totalled = grid;
        totalled.showsTotal = true;
        out.blocks.push_back(PaperBlock::table(
            {{head, false, PaperColumn::Width::fill}, {QString::number(figures.year), true, PaperColumn::Width::fit}},
            gridPaperRows(totalled, 0)));
    };
    spending(QStringLiteral("Spending by Category"), figures.categoryGrid(), QStringLiteral("Category"));
    spending(QStringLiteral("Spending by Payee"), figures.payees, QStringLiteral("Payee"));
    return out;
}

QWidget* LedgerTaxYearReport::sectionsOf(const LedgerTaxYear& figures, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(24);
    stack->addWidget(documentsSection(figures, box));
    stack->addWidget(
        spendingSection(QStringLiteral("Spending by Category"), figures.categoryGrid(), figures.year, box));
    stack->addWidget(spendingSection(QStringLiteral("Spending by Payee"), figures.payees, figures.year, box));
    return box;
}

QWidget* LedgerTaxYearReport::documentsSection(const LedgerTaxYear& figures, QWidget* parent) {
    QWidget* box = section(QStringLiteral("Tax Documents"), parent);
    // Relies on section() having given the box a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    if (figures.documents.empty()) {
        auto* empty = new EmptyState(
            QStringLiteral("building.columns"), QStringLiteral("No tax documents for %1").arg(figures.year),
            QStringLiteral("W-2s, 1099s, 1098s and tax bills you save show here by year."), std::nullopt, box);
        empty->setObjectName(QStringLiteral("taxYear.documents.empty"));
        column->addWidget(empty);
        return box;
    }
    const std::vector<LedgerColumn> columns = {
        {QStringLiteral("Document"), std::nullopt, std::nullopt, false, false},
        {QStringLiteral("From"), 240, std::nullopt, false, false},
        {QStringLiteral("Date"), 120, std::nullopt, false, false},
        {QStringLiteral("Amount"), 120, std::nullopt, true, false},
    };
    QStandardItemModel* model = nullptr;
    LedgerTable* table = reportTable(columns, &model, box);
    box->setObjectName(QStringLiteral("taxYear.documents"));
    for (const LibraryRow& document : figures.documents) {
        const QString title = asQString(documentTitle(document));
        QStandardItem* name = item(title, link);
        // The document id is stored on the title cell alone, so anything that opens a row has to
        // read column 0.
        name->setData(QVariant::fromValue(document.id), LedgerTable::idRole);
        name->setToolTip(QStringLiteral("Open ") + title);
        name->setData(QStringLiteral("Open ") + title, Qt::AccessibleDescriptionRole);
        const QString issuer = document.issuer && !document.issuer->empty() ? asQString(*document.issuer) : "-";
        model->appendRow(
            {name, item(issuer),
             item(payablesDisplayDate(document.date ? std::optional(asQString(*document.date)) : std::nullopt)),
             document.totalCents ? amountItem(*document.totalCents) : item(QStringLiteral("-"))});
    }
    // One action for both the table's own opening and a mouse click. It does nothing without a
    // callback or when the cell carries no id.
    auto opening = [this](const QVariant& id) {
        if (open && id.isValid()) open(id.toLongLong());
    };
    table->setOpenAction(opening);
    connect(table, &QAbstractItemView::clicked, this, [opening, model](const QModelIndex& index) {
        // Only a click on the title opens the document, in line with the link colour that only
        // that column has.
        if (index.column() == 0) opening(model->index(index.row(), 0).data(LedgerTable::idRole));
    });
    column->addWidget(table);
    return box;
}

QWidget* LedgerTaxYearReport::spendingSection(const QString& title, const LedgerReportGrid& grid, int year,
                                              QWidget* parent) {
    QWidget* box = section(title, parent);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    const std::vector<LedgerColumn> columns = {
        {QString(), std::nullopt, std::nullopt, false, false},
        {QString::number(year), 120, std::nullopt, true, false},
    };
    QStandardItemModel* model = nullptr;
    LedgerTable* table = reportTable(columns, &model, box);
    for (const LedgerReportGrid::Row& row : grid.rows) {
        QStandardItem* label = item(asQString(row.label));
        label->setToolTip(asQString(row.label));
        // A row without amounts is shown as zero, where the CSV leaves the cell empty.
        model->appendRow({label, amountItem(row.cents.empty() ? 0 : row.cents[0])});
    }
    column->addWidget(table);
    // The table is already in the layout, so an empty year shows the column heading with the
    // notice under it, and no total row.
    if (grid.rows.empty()) {
        auto* empty = new EmptyState(QStringLiteral("tablecells"), QStringLiteral("No spending in %1").arg(year),
                                     QStringLiteral("Money you spent from January 1 to December 31 shows here."),
                                     std::nullopt, box);
        empty->setObjectName(QStringLiteral("taxYear.spending.empty"));
        column->addWidget(empty);
        return box;
    }
    // An overflow would throw here in the middle of building widgets, but figure() has already
    // added up these same grids and sends such figures to the failure view.
    const std::vector<std::int64_t> totals = grid.columnTotals();
    // Must be appended last: the delegate leaves the line off the final row, and that row is meant
    // to be the total.
    model->appendRow({item(QStringLiteral("Total"), plain, true), amountItem(totals.empty() ? 0 : totals[0], true)});
    return box;
}

void LedgerTaxYearReport::exportCSV(const LedgerTaxYear& figures) {
    QList<QStringList> rows;
    try {
        // The rows are complete before saveCSVFile() is called, so a failure shows an alert and no
        // file is begun.
        rows = figures.csvRows();
    } catch (const std::exception& error) {
        presentLedgerAlert(this, userMessage(error));
        return;
    }
    saveCSVFile(this, figures.fileName(), LedgerTaxYear::csvHeader(), rows);
}

// The spending by payee report.

LedgerPayeeReport::LedgerPayeeReport(std::vector<LedgerTransaction> transactions, QWidget* parent)
    : LedgerPayeeReport(std::make_shared<const std::vector<LedgerTransaction>>(std::move(transactions)), parent) {}

// Starts with an empty resolver and no paid bills, so the first grid can appear before any store
// read. Names follow from showEvent().
LedgerPayeeReport::LedgerPayeeReport(Rows transactions, QWidget* parent)
    : QWidget(parent), all(std::move(transactions)), resolver(emptyResolver()), grids(new QObject(this)) {
    setObjectName(QStringLiteral("payeeReport"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    table = new LedgerReportTable(this);
    table->setObjectName(QStringLiteral("payeeReport.table"));
    failure = new QLabel(this);
    failure->setObjectName(QStringLiteral("payeeReport.failure"));
    failure->setWordWrap(true);
    failure->hide();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    auto* print = new PrintReportButton(
        QStringLiteral("Spending by Payee"), [this] { return paper(); }, this);
    print->setObjectName(QStringLiteral("report.print"));
    row->addWidget(print);
    auto* exporting = exportButton(QStringLiteral("Save this report as a spreadsheet file (CSV)"), this);
    connect(exporting, &QPushButton::clicked, this, &LedgerPayeeReport::exportCSV);
    row->addWidget(exporting);
    column->addLayout(row);
    column->addWidget(table);
    column->addWidget(failure);
    column->addStretch(1);
    // Comes last because the answer uses both the table and the failure label.
    display();
}

// One column per year over the whole range of four-digit years. It is static and touches no
// widget, so the compute task can call it.
LedgerReportChoices LedgerPayeeReport::allTimeSpec() {
    LedgerReportChoices spec;
    spec.rows = LedgerReportChoices::Rows::payees;
    spec.types = {AccountType::revenue, AccountType::expense};
    spec.columns = LedgerReportChoices::Columns::year;
    spec.start = "0000-01-01";
    spec.end = "9999-12-31";
    return spec;
}

// Works the grid out afresh on the calling thread from the current rows, names and paid bills. It
// neither reads nor changes `shown`, and with many rows the caller waits for it.
LedgerReportGrid LedgerPayeeReport::grid() const {
    return LedgerReportGrid::forPayees(allTimeSpec(), *all, resolver, &paidBills);
}

// Column keys go out as they are, while paper passes them through reportColumnTitle(). The header
// comes from the same grid as the rows, so their columns agree.
QStringList LedgerPayeeReport::csvHeader(const LedgerReportGrid& grid) {
    QStringList header{QStringLiteral("Payee")};
    for (const std::string& key : grid.columns) header << asQString(key);
    return header;
}

void LedgerPayeeReport::setTransactions(std::vector<LedgerTransaction> transactions) {
    setTransactions(std::make_shared<const std::vector<LedgerTransaction>>(std::move(transactions)));
}

void LedgerPayeeReport::setTransactions(Rows transactions) {
    all = std::move(transactions);
    // Needs no check for a finished read, unlike the tax year report: the grid can be made with
    // the empty resolver.
    display();
}

// Reads again each time the report is shown, so names and paid marks changed while it was hidden
// are picked up.
void LedgerPayeeReport::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    readResolver();
}

// A failed read keeps the names ungrouped and says nothing: the report stands without the groups.
void LedgerPayeeReport::readResolver() {
    AppTasks::shared().library(
        this,
        [](ImportStore& store) {
            // The bills marked paid count as paid; a failed read of them counts only the ones a line paid.
            std::set<std::int64_t> paid;
            // Only the paid bills are guarded. An exception from entityResolver() is not caught
            // here, so a failed paid-bill read still leaves the names grouped.
            try {
                paid = LedgerReportGrid::paidBillDocuments(store.dueEvents().eventStates());
            } catch (const std::exception&) {}
            return std::pair{store.entityNames().entityResolver(), std::move(paid)};
        },
        [this](const Outcome<std::pair<EntityResolver, std::set<std::int64_t>>>& outcome) {
            // A failed read also clears what an earlier good one brought, so names and paid bills
            // always come from the same read.
            resolver = outcome.ok() ? outcome.value().first : emptyResolver();
            paidBills = outcome.ok() ? outcome.value().second : std::set<std::int64_t>{};
            // Told once the grid grouped by them is on screen.
            groupsPending = true;
            // The flag has to be set before this call, whose answer consumes it. This call also
            // replaces any grid still being worked out, so an older one cannot announce the new
            // names.
            display();
        });
}

void LedgerPayeeReport::exportCSV() {
    // The grid on screen is the one written; one that could not be worked out says why again.
    if (!shown) return presentLedgerAlert(this, failure->text());
    QList<QStringList> rows;
    try {
        rows = csvRowsOf(shown->csvRows());
    } catch (const std::exception& error) {
        presentLedgerAlert(this, userMessage(error));
        return;
    }
    saveCSVFile(this, QStringLiteral("spending-by-payee.csv"), csvHeader(*shown), rows);
}

// Paper holds four amount columns beside the payees: like the screen's table, which opens scrolled to
// its trailing end, it keeps the latest years and the total, and says which it leaves to the file.
PaperReport LedgerPayeeReport::paper() const {
    PaperReport out = PaperReport::titled(QStringLiteral("Spending by Payee"), QStringLiteral("Spending by Payee"));
    // A grid that failed and one without rows print the same single notice.
    if (!shown || shown->rows.empty()) {
        out.blocks.push_back(PaperBlock::paragraph(
            QStringLiteral("No posted entries or transactions match these settings."), PaperBlock::Tone::muted));
        return out;
    }
    const std::size_t count = shown->columns.size();
    // With seven columns this is 3, so columns 3 to 6 are printed; with three it is 0 and all are.
    // The comparison comes first because the subtraction is unsigned and would wrap to a huge
    // index.
    const std::size_t first = count > paperColumns ? count - paperColumns : 0;
    std::vector<PaperColumn> columns{{asQString(shown->heading), false, PaperColumn::Width::fill}};
    for (std::size_t i = first; i < count; ++i)
        columns.push_back({reportColumnTitle(asQString(shown->columns[i])), true, PaperColumn::Width::fit});
    out.blocks.push_back(PaperBlock::table(std::move(columns), gridPaperRows(*shown, first)));
    // The note appears only when columns were really left out.
    if (first > 0)
        out.blocks.push_back(PaperBlock::paragraph(
            QStringLiteral("Earlier years are left out here; the CSV file (Export\u2026) has every year."),
            PaperBlock::Tone::muted));
    return out;
}

// A million rows take longer than a frame to group: the compute pool works the grid out and checks
// its totals, and the table shows what comes back.
void LedgerPayeeReport::display() {
    // Stays true until an answer is handled. If display() is called again meanwhile, the newer
    // request's answer is the one that clears it.
    working = true;
    AppTasks::shared().compute(
        grids,
        [rows = all, names = resolver, paid = paidBills] {
            // `paid` is the task's own copy, so the pointer stays valid while the grid is made,
            // even if the widget's set is replaced.
            LedgerReportGrid made = LedgerReportGrid::forPayees(allTimeSpec(), *rows, names, &paid);
            // The sums are thrown away; the call is there so that an overflow fails the task and
            // reaches the failure branch, not the table.
            made.columnTotals();
            return made;
        },
        [this](const Outcome<LedgerReportGrid>& outcome) {
            working = false;
            if (!outcome.ok()) {
                // Emptying `shown` keeps print and export from using an outdated grid. The label's
                // text matters beyond the screen, since exportCSV() repeats it in its alert.
                shown.reset();
                failure->setText(userMessage(outcome.error()));
                failure->show();
                table->hide();
            } else {
                shown = outcome.value();
                failure->hide();
                table->setGrid(*shown);
                table->show();
            }
            // Reads and clears the flag in one step, so resolverRead() goes out once per finished
            // read, also when the grid failed, and not for redraws caused by new transactions
            // alone.
            if (std::exchange(groupsPending, false)) emit resolverRead();
        });
}

} // namespace qor

#include "moc_LedgerTaxYear.cpp"
