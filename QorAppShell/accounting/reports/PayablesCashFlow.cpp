/*
 * Reads the cash flow statement of a period, sums its sections and shows it as a card under a cash
 * chart, with the same figures offered as CSV and on paper. load() asks the store in a library
 * task and ends in display() or fail(), which set the content, the bar's offers and the chart's
 * visibility together and then emit loadFinished(). The figures are built once per read and shared
 * unchanged by the card, the paper and the export. Nothing is read before the widget is first
 * shown; after that, new days, a ledger change or a retry read again.
 */
#include "accounting/reports/PayablesCashFlow.h"

#include "base/Money.h"

#include "appearance/AccessibleHeading.h"
#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appcore/LedgerText.h"
#include "controls/Hairline.h"
#include "accounting/ledgerreports/LedgerBooksEmpty.h"
#include "helpers/LedgerCSVExport.h"
#include "accounting/ledgerreports/LedgerStatements.h"
#include "states/LoadedView.h"
#include "accounting/reports/PayablesCashChart.h"
#include "accounting/ledgerkit/PayablesTotalLine.h"
#include "controls/QorCard.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"
#include "accounting/register/TransactionsLoader.h"

#include <base/HomeCurrency.h>
#include <store/money/CashFlowStore.h>

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qor {
namespace {

// The sections and their order on the card, in the CSV and on paper. Cash itself is left out,
// since it is what the three explain.
constexpr CashFlowSection shownSections[] = {CashFlowSection::operating, CashFlowSection::investing,
                                             CashFlowSection::financing};

QString text(const std::string& value) { return QString::fromStdString(value); }

// A section without lines may be missing from the map, so an empty list that lives as long as the
// program is returned for it. Otherwise the reference points into the statement, which must
// outlive its use.
const std::vector<CashFlowLine>& linesOf(const CashFlowStatement& statement, CashFlowSection section) {
    static const std::vector<CashFlowLine> none;
    const auto found = statement.lines.find(section);
    return found == statement.lines.end() ? none : found->second;
}

QString sectionDescription(CashFlowSection section) {
    switch (section) {
    case CashFlowSection::investing:
        return QStringLiteral("Buying or selling equipment, property and investments");
    case CashFlowSection::financing:
        return QStringLiteral("Loans, and money the owners put in or took out");
    default:
        return QStringLiteral("Running the business day to day");
    }
}

// A section's title over what it holds, on a muted band, read as one heading.
class CashFlowSectionHeader : public QWidget {
public:
    CashFlowSectionHeader(CashFlowSection section, QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 6, 12, 6);
        column->setSpacing(2);
        const QString title = PayablesCashFlow::sectionTitle(section);
        const QString description = sectionDescription(section);
        auto* heading = new ToneLabel(
            title, appFont(14, QFont::DemiBold), [] { return Theme::foreground(); }, this);
        auto* about = new ToneLabel(
            description, appCaptionFont(), [] { return Theme::mutedForeground(); }, this);
        column->addWidget(heading);
        column->addWidget(about);
        // The two labels are named as one on the widget itself, so title and description are heard
        // together.
        setAccessibleName(title + QStringLiteral(", ") + description);
        markAccessibleHeading(this);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), halfMuted()); }
};

// A total line under a 1-pixel rule along its top edge.
QWidget* ruledTotal(PayablesTotalLine* total, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHairline(block));
    total->setParent(block);
    column->addWidget(total);
    return block;
}

// Builds one section from top to bottom: header, lines, then the ruled subtotal. The order of the
// lines is the statement's own.
QWidget* sectionBlock(const CashFlowFigures& figures, CashFlowSection section, QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("cashFlow.") + text(rawValue(section)));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    column->addWidget(new CashFlowSectionHeader(section, block));
    const std::vector<CashFlowLine>& lines = linesOf(figures.statement, section);
    // Net income is the starting point of the operating section and is kept apart from the lines
    // in the statement. It is shown even when it is 0, so this section is never without a row and
    // needs no "No items".
    if (section == CashFlowSection::operating)
        column->addWidget(
            new PayablesTotalLine(QStringLiteral("Net Income"), figures.statement.netIncome, false, false, block));
    if (lines.empty() && section != CashFlowSection::operating) {
        auto* none = new ToneLabel(
            QStringLiteral("No items"), appBodyFont(), [] { return Theme::mutedForeground(); }, block);
        none->setObjectName(QStringLiteral("cashFlow.noItems"));
        none->setContentsMargins(12, 4, 12, 4);
        column->addWidget(none);
    }
    for (const CashFlowLine& line : lines)
        column->addWidget(new LedgerLineRow(text(line.account.code), text(line.account.name), line.cents, block));
    // No parent here, because ruledTotal() gives it one.
    auto* subtotal = new PayablesTotalLine(QStringLiteral("Subtotal: ") + PayablesCashFlow::sectionTitle(section),
                                           figures.total(section), false, false);
    subtotal->setObjectName(QStringLiteral("cashFlow.subtotal"));
    column->addWidget(ruledTotal(subtotal, block));
    return block;
}

// Puts the change next to the opening and closing balances. The change comes from the sections,
// the two balances straight from the statement, so they may disagree; the warning then says so and
// the figures stay as they are.
QWidget* totalsBlock(const CashFlowFigures& figures, QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("cashFlow.totals"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new PayablesDoubleRule(block));
    column->addSpacing(4);
    const CashFlowStatement& s = figures.statement;
    auto* net = new PayablesTotalLine(QStringLiteral("Net Change in Cash"), figures.netChange, true, false, block);
    net->setObjectName(QStringLiteral("cashFlow.netChange"));
    column->addWidget(net);
    column->addWidget(new PayablesTotalLine(QStringLiteral("Beginning Cash"), s.beginningCash, false, false, block));
    auto* ending = new PayablesTotalLine(QStringLiteral("Ending Cash"), s.endingCash, true, false, block);
    ending->setObjectName(QStringLiteral("cashFlow.endingCash"));
    column->addWidget(ending);
    if (figures.mismatch) {
        auto* warning = new ToneLabel(
            QStringLiteral("The sections don't add up to what your cash accounts did. Check "
                           "the Trial Balance, and the cash flow section of each account in "
                           "the Chart of Accounts."),
            appCaptionFont(), [] { return Theme::warning(); }, block);
        warning->setObjectName(QStringLiteral("cashFlow.mismatch"));
        warning->setWordWrap(true);
        warning->setContentsMargins(12, 0, 12, 0);
        column->addWidget(warning);
    }
    return block;
}

} // namespace

// With net income 500 and one operating line of -200, operating is 300; an investing line of -100
// brings netChange to 200. If cash began at 1000 and ended at 1200 there is no mismatch; if it
// ended at 1250 there is.
CashFlowFigures::CashFlowFigures(CashFlowStatement s) : statement(std::move(s)) {
    const auto sum = [&](CashFlowSection section) {
        // The operating sum starts from net income and not from 0. This reads the member, because
        // the parameter has already been moved from.
        std::int64_t total = section == CashFlowSection::operating ? statement.netIncome : 0;
        for (const CashFlowLine& line : linesOf(statement, section)) total = Money::add(total, line.cents);
        return total;
    };
    operating = sum(CashFlowSection::operating);
    investing = sum(CashFlowSection::investing);
    financing = sum(CashFlowSection::financing);
    netChange = Money::add(Money::add(operating, investing), financing);
    // Compares the sections with what the cash accounts hold. The fallback given is true, so a
    // comparison without a result counts as a mismatch.
    mismatch =
        Money::orElse(true, [&] { return Money::add(statement.beginningCash, netChange) != statement.endingCash; });
}

std::int64_t CashFlowFigures::total(CashFlowSection section) const {
    switch (section) {
    case CashFlowSection::operating:
        return operating;
    case CashFlowSection::investing:
        return investing;
    case CashFlowSection::financing:
        return financing;
    // Cash has no total of its own and gives 0. With no default branch, a compiler that checks
    // enum switches can point out a section added later.
    case CashFlowSection::cash:
        break;
    }
    return 0;
}

// Lines count even when their amounts are 0 or cancel out, so a period with any line in a shown
// section still gets the full card. An opening balance alone is enough too.
bool PayablesCashFlow::isEmptyStatement(const CashFlowStatement& s) {
    for (CashFlowSection section : shownSections)
        if (!linesOf(s, section).empty()) return false;
    return s.netIncome == 0 && s.beginningCash == 0 && s.endingCash == 0;
}

// Made from the section's raw value with its first letter raised, so a value of "operating" reads
// "Operating Activities". The card, the CSV and the paper all take their titles from here. The
// check keeps raw[0] from being read in an empty text.
QString PayablesCashFlow::sectionTitle(CashFlowSection section) {
    QString raw = text(rawValue(section));
    if (!raw.isEmpty()) raw[0] = raw[0].toUpper();
    return raw + QStringLiteral(" Activities");
}

QStringList PayablesCashFlow::csvHeader() {
    return {QStringLiteral("Section"), QStringLiteral("Code"), QStringLiteral("Account"), QStringLiteral("Amount")};
}

// Every row has the four cells of csvHeader(). Two operating lines and nothing else give 9 rows:
// net income, the two lines and a subtotal, a subtotal for each of the other two sections, and
// three closing rows with no section. Empty sections get no "No items" row here, unlike the card
// and the paper.
QList<QStringList> PayablesCashFlow::csvRows(const CashFlowFigures& figures) {
    const CashFlowStatement& s = figures.statement;
    QList<QStringList> rows;
    for (CashFlowSection section : shownSections) {
        const QString title = sectionTitle(section);
        if (section == CashFlowSection::operating)
            rows.append({title, QString(), QStringLiteral("Net Income"), plainAmountCell(s.netIncome)});
        for (const CashFlowLine& line : linesOf(s, section))
            rows.append({title, text(line.account.code), text(line.account.name), plainAmountCell(line.cents)});
        rows.append({title, QString(), QStringLiteral("Subtotal"), plainAmountCell(figures.total(section))});
    }
    rows.append({QString(), QString(), QStringLiteral("Net Change in Cash"), plainAmountCell(figures.netChange)});
    rows.append({QString(), QString(), QStringLiteral("Beginning Cash"), plainAmountCell(s.beginningCash)});
    rows.append({QString(), QString(), QStringLiteral("Ending Cash"), plainAmountCell(s.endingCash)});
    return rows;
}

// The days come from the statement and not from the widget's period, so the name fits the exported
// figures even while another period is being read.
QString PayablesCashFlow::fileName(const CashFlowStatement& s) {
    return QStringLiteral("cash-flow-") + text(s.from) + QStringLiteral("-to-") + text(s.to) + QStringLiteral(".csv");
}

QWidget* makeCashFlowCard(const CashFlowFigures& figures, const QString& span, QWidget* parent) {
    auto* card = new QorCard(24, parent);
    card->content()->setSpacing(24);
    auto* heading = new QLabel(QStringLiteral("Cash Flow Statement: ") + span, card);
    heading->setObjectName(QStringLiteral("statementTitle"));
    // The period text is shown letter for letter; the label would otherwise guess whether it is
    // rich text.
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(appFont(16, QFont::DemiBold));
    heading->setWordWrap(true);
    markAccessibleHeading(heading);
    card->content()->addWidget(heading);
    auto* blocks = new QVBoxLayout;
    blocks->setSpacing(0);
    auto* sections = new QVBoxLayout;
    sections->setSpacing(8);
    for (CashFlowSection section : shownSections) sections->addWidget(sectionBlock(figures, section, card));
    blocks->addLayout(sections);
    // The totals sit 8 closer than the sections' spacing: the last section's own space below it.
    blocks->addWidget(totalsBlock(figures, card));
    card->content()->addLayout(blocks);
    return card;
}

// Follows the card row by row, from the same figures, section order and titles, so a change to one
// usually belongs in the other as well. Section, line and total rows fill code, name and amount;
// notes have a single cell.
PaperReport cashFlowPaper(const CashFlowFigures& figures, const QString& span) {
    const CashFlowStatement& s = figures.statement;
    std::vector<PaperRow> rows;
    const auto money = [](std::int64_t cents) { return ledgerMoneyText(cents, false); };
    for (CashFlowSection section : shownSections) {
        rows.push_back({PaperRow::Kind::section, {QString(), PayablesCashFlow::sectionTitle(section), QString()}, 0});
        rows.push_back({PaperRow::Kind::note, {sectionDescription(section)}, 0});
        const std::vector<CashFlowLine>& lines = linesOf(s, section);
        if (section == CashFlowSection::operating)
            rows.push_back({PaperRow::Kind::line, {QString(), QStringLiteral("Net Income"), money(s.netIncome)}, 0});
        else if (lines.empty())
            rows.push_back({PaperRow::Kind::note, {QStringLiteral("No items")}, 0});
        for (const CashFlowLine& line : lines)
            rows.push_back(
                {PaperRow::Kind::line, {text(line.account.code), text(line.account.name), money(line.cents)}, 0});
        rows.push_back({PaperRow::Kind::subtotal,
                        {QString(), QStringLiteral("Subtotal: ") + PayablesCashFlow::sectionTitle(section),
                         money(figures.total(section))},
                        0});
    }
    rows.push_back(
        {PaperRow::Kind::total, {QString(), QStringLiteral("Net Change in Cash"), money(figures.netChange)}, 0});
    rows.push_back({PaperRow::Kind::line, {QString(), QStringLiteral("Beginning Cash"), money(s.beginningCash)}, 0});
    rows.push_back({PaperRow::Kind::subtotal, {QString(), QStringLiteral("Ending Cash"), money(s.endingCash)}, 0});
    PaperReport paper =
        PaperReport::titled(QStringLiteral("Cash Flow Statement"), QStringLiteral("Cash Flow Statement: ") + span);
    paper.blocks.push_back(PaperBlock::table(statementPaperColumns(), std::move(rows), false));
    // The same warning as on the card, placed after the table so that a printed copy carries it
    // too.
    if (figures.mismatch)
        paper.blocks.push_back(PaperBlock::paragraph(
            QStringLiteral("The sections don't add up to what your cash accounts did. Check the Trial Balance, and "
                           "the cash flow section of each account in the Chart of Accounts."),
            PaperBlock::Tone::strong));
    return paper;
}

PayablesCashFlow::PayablesCashFlow(QString firstDay, QString lastDay, QString periodText, QWidget* fields,
                                   QWidget* parent)
    : QWidget(parent), first(std::move(firstDay)), last(std::move(lastDay)), span(std::move(periodText)) {
    setObjectName(QStringLiteral("cashFlowReport"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    reportBar = new LedgerReportBar({}, QStringLiteral("Cash Flow Statement"), {}, fields, this);
    column->addWidget(reportBar);
    cashChart = new PayablesCashChart(first, last, this);
    // The chart stays hidden until a statement with something in it arrives, so it never stands
    // alone above a failure or an empty page.
    cashChart->setOffered(false);
    column->addWidget(cashChart);
    view = new LoadedView(
        QStringLiteral("Couldn\u2019t read the cash flow"), 3,
        [this] {
            ++reloads;
            load();
        },
        std::nullopt, this);
    column->addWidget(view);
    column->addStretch(1);
    // Changes that come before the first show cost nothing, as load() returns at once until then.
    LibraryChanges::onChange(this, ledgerChanges, [this] { load(); });
}

// New days need a new read, while a new wording alone only rebuilds the card from the figures at
// hand. With new wording and no figures yet, nothing is done here: display() takes the wording
// when the read arrives.
void PayablesCashFlow::setPeriod(const QString& firstDay, const QString& lastDay, const QString& periodText) {
    const bool days = firstDay != first || lastDay != last;
    const bool words = periodText != span;
    first = firstDay;
    last = lastDay;
    span = periodText;
    // Passed on in either case; the chart ignores days it already has.
    cashChart->setPeriod(first, last);
    if (days)
        load();
    else if (words && current)
        display(current); // the same statement under its new heading
}

void PayablesCashFlow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show reads. Coming back to the report keeps what is there, which ledger
    // changes have kept up to date.
    if (shown) return;
    shown = true;
    load();
}

void PayablesCashFlow::load() {
    if (!shown) return;
    // The chart is hidden at this point and would get no show event to start itself. Repeated
    // calls do nothing.
    cashChart->start();
    AppTasks::shared().library(
        this,
        [from = first.toStdString(), to = last.toStdString()](ImportStore& store) {
            // The sums are made inside the task along with the read, and the result is const
            // because the card, the paper offer and this widget share it.
            return std::make_shared<const CashFlowFigures>(store.cashFlow().cashFlowStatement(from, to));
        },
        [this](const Outcome<std::shared_ptr<const CashFlowFigures>>& outcome) {
            if (!outcome.ok()) return fail(TransactionsLoader::failureMessage(outcome.error()));
            display(outcome.value());
        });
}

// Takes the pointer by value because setPeriod() passes current itself, which is then assigned to
// again.
void PayablesCashFlow::display(std::shared_ptr<const CashFlowFigures> figures) {
    current = std::move(figures);
    loaded = true;
    if (isEmptyStatement(current->statement)) {
        // Nothing to export or print for an empty period. The figures are still kept in current,
        // so a change of wording takes the usual way through here.
        reportBar->setOffers({}, {});
        cashChart->setOffered(false);
        view->setContent(new LedgerBooksEmpty(QStringLiteral("Nothing in your books for these dates")));
        emit loadFinished();
        return;
    }
    // The paper offer holds its own share of the figures and a copy of the heading, so it prints
    // what was on screen when it was made. The export looks at current when it is called.
    reportBar->setOffers([this] { exportCSV(); },
                         [figures = current, heading = span] { return cashFlowPaper(*figures, heading); });
    cashChart->setOffered(true);
    // The card keeps its own height; the room the page gives beyond it stays below.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(makeCashFlowCard(*current, span, page));
    column->addStretch(1);
    view->setContent(page);
    emit loadFinished();
}

// The old figures are dropped, so neither an export nor a change of wording can bring them back
// behind the failure message. The period is kept for the retry.
void PayablesCashFlow::fail(const QString& message) {
    current.reset();
    loaded = false;
    reportBar->setOffers({}, {});
    cashChart->setOffered(false);
    view->setFailed(message);
    emit loadFinished();
}

void PayablesCashFlow::exportCSV() {
    // No figures before the first read ends or after a failure, so there is nothing to save.
    if (!current) return;
    saveCSVFile(this, fileName(current->statement), csvHeader(), csvRows(*current));
}

} // namespace qor

#include "moc_PayablesCashFlow.cpp"
