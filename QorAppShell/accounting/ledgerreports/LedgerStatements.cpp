/*
 * Turns reports from the store into three accounting statements and gives them out as views, CSV
 * rows and paper. A report widget first reads when it is shown: load() calls the subclass's
 * startLoad(), whose work builds a statement with its sums, and display() keeps that statement and
 * passes a view of it to finish(). Statements hold integer cents and are shared through const
 * pointers, so view, export and print use the same figures. A failed read goes through fail(),
 * which emits loadFinished just as finish() does. The as-of reports own a bar with the offers to
 * export and print, while the profit and loss report hands out its paper through paper().
 */
#include "accounting/ledgerreports/LedgerStatements.h"

#include "appcore/StoredDate.h"
#include "base/Money.h"

#include "appearance/AccessibleHeading.h"
#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "accounting/books/ChartOfAccountsPage.h"
#include "appcore/AppTasks.h"
#include "helpers/InfoText.h"
#include "accounting/ledgerreports/LedgerBooksEmpty.h"
#include "accounting/ledgerreports/LedgerReportViews.h"
#include "appcore/LedgerText.h"
#include "states/LoadedView.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PayablesTotalLine.h"
#include "appearance/QorButtonStyle.h"
#include "controls/QorCard.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"
#include "accounting/register/TransactionsLoader.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/books/LedgerReportStore.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace qor {
namespace {

constexpr int skeletonHeight = 256;
constexpr int codeGap = 8;

QString text(const std::string& value) { return QString::fromStdString(value); }

// The name elided into what is left between its start and the amount.
void drawName(QPainter& p, const QRect& rect, const QString& name) {
    // The text is elided by the metrics of the painter's current font, so callers must set the
    // font before they call this.
    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(name, Qt::ElideRight, rect.width()));
}

// A section's title and total on a muted band, read as one heading.
class LedgerSectionHeader : public QWidget {
public:
    // The parameter is moved into the member of the same name, so the body has to read
    // this->title; the bare name would mean the emptied parameter.
    LedgerSectionHeader(QString title, std::int64_t cents, QWidget* parent)
        : QWidget(parent), title(std::move(title)), money(ledgerMoneyText(cents, false)) {
        setFont(appFont(14, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(this->title + QStringLiteral(", ") + money);
        markAccessibleHeading(this);
    }
    QSize sizeHint() const override {
        // The 24 is the two side insets of 12 that paintEvent takes off, and the 16 is the gap it
        // keeps between title and amount.
        return {24 + fontMetrics().horizontalAdvance(title) + 16 + tabularWidth(font(), money),
                fontMetrics().height() + 16};
    }
    // Leaves the title out because it can elide; the amount sets how narrow the header may become.
    QSize minimumSizeHint() const override { return {24 + tabularWidth(font(), money), sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), halfMuted());
        p.setPen(Theme::foreground());
        const QRect inner = rect().adjusted(12, 8, -12, -8);
        drawAmountText(p, inner, Qt::AlignRight | Qt::AlignVCenter, money);
        // The title gets what the amount leaves: with 300 pixels inside and an 80 wide amount it
        // has 300 - 80 - 16 = 204. The cap at the inner width matters when the amount alone is
        // wider than the row.
        drawName(p, inner.adjusted(0, 0, -(std::min(inner.width(), tabularWidth(font(), money)) + 16), 0), title);
    }

private:
    QString title;
    QString money;
};

// Where the four cells of a trial balance row stand across its width. The type column is 80 wide,
// the amount columns 136, or the widest amount when that is wider, and the gaps 16; where the
// account names would have too little room, the type and amounts narrow to their widest texts and
// the gaps to 8. Below that the amounts keep half of what the names leave and elide.
struct TrialColumns {
    QRect account, type, debit, credit;

    // All rows of a table must pass the same widest amount and type, since these alone, with the
    // width, decide the cells; different values would put the columns out of line from row to row.
    static TrialColumns across(const QRect& inner, int widestAmount, int widestType) {
        constexpr int fullGap = 16, fullType = 80, fullAmount = 136, accountRoom = 240, leastAccount = 96;
        const int wide = std::max(fullAmount, widestAmount);
        // With 700 pixels inside and amounts up to 100 wide, 700 - 80 - 48 - 272 leaves 300 for
        // the names, so the full layout holds. With 500 it would leave 100, less than the 240
        // wanted, and the narrow layout is used.
        const bool full = inner.width() - fullType - 3 * fullGap - 2 * wide >= accountRoom;
        const int gap = full ? fullGap : 8;
        const int typeWidth = full ? fullType : std::min(widestType, fullType);
        // Take types 60 wide and amounts 100 wide. At 500 pixels half the remainder is 160, so the
        // amounts keep 100 and the names get 216. At 300 the half is 60, so the amounts shrink to
        // 60 and the names keep 96. At 200 the floor of 48 holds and the names are left with 20.
        const int amount =
            full ? wide
                 : std::min(widestAmount, std::max(48, (inner.width() - typeWidth - 3 * gap - leastAccount) / 2));
        const int accountWidth = std::max(0, inner.width() - typeWidth - 3 * gap - 2 * amount);
        TrialColumns c;
        c.account = QRect(inner.left(), inner.top(), accountWidth, inner.height());
        // QRect::right() is the last pixel inside the rectangle, left + width - 1, so the next
        // cell needs the 1 added before the gap.
        c.type = QRect(c.account.right() + 1 + gap, inner.top(), typeWidth, inner.height());
        c.debit = QRect(c.type.right() + 1 + gap, inner.top(), amount, inner.height());
        c.credit = QRect(c.debit.right() + 1 + gap, inner.top(), amount, inner.height());
        return c;
    }
};

// One row of the trial balance table: its header, an account or the totals.
class TrialBalanceRow : public QWidget {
public:
    enum class Kind { header, account, total };
    struct Cells {
        QString code, account, type, debit, credit;
    };

    // The widths are taken by reference and read at paint time, because the table makes its rows
    // before it knows the widest text. The pair must therefore be a member that lives as long as
    // the rows are painted, not a temporary.
    TrialBalanceRow(Kind kind, Cells cells, const std::pair<int, int>& widestTexts, QWidget* parent)
        : QWidget(parent), kind(kind), cells(std::move(cells)), widest(widestTexts) {
        switch (kind) {
        case Kind::header:
            setFont(appFont(12, QFont::DemiBold));
            break;
        case Kind::account:
            setFont(appFont(14));
            break;
        case Kind::total:
            setFont(appFont(14, QFont::Bold));
            break;
        }
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The 16 is the 8 pixel inset above and below in paintEvent. The floor of 15 keeps a row at
    // least 31 high however small its font is.
    QSize sizeHint() const override { return {480, std::max(fontMetrics().height(), 15) + 16}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (kind == Kind::header) {
            // The band follows the table's rounded top corners.
            QPainterPath band;
            // The path reaches 8 pixels below the row, further than its corner radius of 7, and
            // the clip cuts that part off again. The top corners come out round and the bottom
            // ones square, so the band sits flush on the first row.
            band.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 8), 7, 7);
            p.save();
            p.setClipRect(rect());
            p.fillPath(band, halfMuted());
            p.restore();
        }
        // The line is drawn at the top of account rows, which also separates the first account
        // from the header band; the total row draws none.
        if (kind == Kind::account) p.fillRect(QRect(0, 0, width(), 1), Theme::border());
        const QRect inner = rect().adjusted(12, 8, -12, -8);
        const TrialColumns c = TrialColumns::across(inner, widest.first, widest.second);
        p.setPen(Theme::foreground());
        QRect name = c.account;
        // Only account rows have a code, so only their names move in. The words "Account" and
        // "Total" start at the left edge, where the codes stand.
        if (kind == Kind::account) {
            LedgerCode::draw(p, c.account, cells.code);
            p.setFont(font());
            p.setPen(Theme::foreground());
            name.setLeft(name.left() + LedgerCode::width + codeGap);
        }
        drawName(p, name, cells.account);
        if (kind == Kind::account) {
            p.setFont(appFont(12));
            p.setPen(Theme::mutedForeground());
        }
        p.drawText(c.type, Qt::AlignRight | Qt::AlignVCenter, cells.type);
        // The type of an account row was drawn in a smaller font and a muted colour; without this
        // reset the amounts would take both, and would no longer match the widths the table
        // measured.
        p.setFont(font());
        p.setPen(Theme::foreground());
        const auto amount = [&](const QRect& cell, const QString& value) {
            // The header's cells hold the words "Debit" and "Credit", not amounts, so they are
            // drawn as ordinary text.
            if (kind == Kind::header) {
                p.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, value);
                return;
            }
            drawAmountText(p, cell, Qt::AlignRight | Qt::AlignVCenter, value);
        };
        amount(c.debit, cells.debit);
        amount(c.credit, cells.credit);
    }

private:
    Kind kind;
    Cells cells;
    const std::pair<int, int>& widest; // the table's widest amount and type texts
};

// The rows of the trial balance inside a rounded outline.
class TrialBalanceTable : public QWidget {
public:
    TrialBalanceTable(const TrialBalanceStatement& statement, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("trialBalanceTable"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* column = new QVBoxLayout(this);
        // The margin of one pixel keeps the rows off the outline that paintEvent draws; child
        // widgets are painted over their parent and would cover it.
        column->setContentsMargins(1, 1, 1, 1);
        column->setSpacing(0);
        using Kind = TrialBalanceRow::Kind;
        auto* head = new TrialBalanceRow(Kind::header,
                                         {QString(), QStringLiteral("Account"), QStringLiteral("Type"),
                                          QStringLiteral("Debit"), QStringLiteral("Credit")},
                                         widest, this);
        head->setAccessibleName(QString());
        column->addWidget(head);
        // These fonts must stay the same as those TrialBalanceRow sets for its kinds and uses for
        // the type text. Otherwise the columns are measured in one font and drawn in another.
        const QFont rowFont = appFont(14), typeFont = appFont(12);
        const QFont headFont = appFont(12, QFont::DemiBold), totalFont = appFont(14, QFont::Bold);
        int amounts = std::max(QFontMetrics(headFont).horizontalAdvance(QStringLiteral("Credit")),
                               QFontMetrics(headFont).horizontalAdvance(QStringLiteral("Debit")));
        int types = QFontMetrics(headFont).horizontalAdvance(QStringLiteral("Type"));
        for (const AccountBalance& b : statement.balance.accounts) {
            // An account shows its net on one side: debits of 300 and credits of 120 give 180
            // under Debit and a blank Credit, and equal sides leave both blank. csvRows() and
            // trialBalancePaper() repeat this rule, so a change belongs in all three.
            const std::int64_t net = Money::subtract(b.debit, b.credit);
            const QString debit = net > 0 ? ledgerMoneyText(net, false) : QString();
            const QString credit = net < 0 ? ledgerMoneyText(Money::subtract(b.credit, b.debit), false) : QString();
            const QString type = accountTypeLabel(b.account.type);
            amounts = std::max({amounts, tabularWidth(rowFont, debit), tabularWidth(rowFont, credit)});
            types = std::max(types, QFontMetrics(typeFont).horizontalAdvance(type));
            auto* row = new TrialBalanceRow(
                Kind::account, {text(b.account.code), text(b.account.name), type, debit, credit}, widest, this);
            row->setAccessibleName(trialBalanceLabel(b));
            column->addWidget(row);
        }
        const QString debits = ledgerMoneyText(statement.totalDebits, false);
        const QString credits = ledgerMoneyText(statement.totalCredits, false);
        amounts = std::max({amounts, tabularWidth(totalFont, debits), tabularWidth(totalFont, credits)});
        // The rows made above refer to this member and saw zeros until now. It has its final value
        // before the constructor returns, and so before a row is painted; the 2 added pixels give
        // the texts some slack.
        widest = {amounts + 2, types + 2};
        auto* total = new TrialBalanceRow(Kind::total, {QString(), QStringLiteral("Total"), QString(), debits, credits},
                                          widest, this);
        total->setObjectName(QStringLiteral("trialBalanceTotal"));
        total->setAccessibleName(QStringLiteral("Total: debits ") + debits + QStringLiteral(", credits ") + credits);
        column->addWidget(total);
    }

protected:
    void paintEvent(QPaintEvent*) override { paintCardOutline(this); }

private:
    std::pair<int, int> widest{0, 0};
};

QLabel* statementTitle(const QString& title, QWidget* parent) {
    auto* label = new QLabel(title, parent);
    label->setObjectName(QStringLiteral("statementTitle"));
    // Plain text keeps QLabel from guessing that a title is markup and swallowing characters such
    // as "<" or "&".
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(16, QFont::DemiBold));
    label->setWordWrap(true);
    markAccessibleHeading(label);
    return label;
}

// Adds with Money::add, not with a bare plus, so that the handling of a sum too large for 64 bits
// stays with Money. No lines give 0.
std::int64_t sectionTotal(const std::vector<LedgerReportSection::Line>& lines) {
    std::int64_t total = 0;
    for (const LedgerReportSection::Line& line : lines) total = Money::add(total, line.cents);
    return total;
}

// Compares the two sides of each account and does not look at the sum. Balances of 500 and -500
// cancel out but still count as something to show, whereas an account with 300 on both sides
// counts as nothing. An empty list is all zero.
bool allZero(const std::vector<AccountBalance>& balances) {
    return std::all_of(balances.begin(), balances.end(), [](const AccountBalance& b) { return b.debit == b.credit; });
}

} // namespace

// The row must be laid out before setOffers() runs, since that puts the buttons into it. The
// stretch goes in first, so buttons added behind it stand at the trailing end, while the fields
// stay in front.
LedgerReportBar::LedgerReportBar(std::function<void()> exportAction, QString t, PaperContent printingContent,
                                 QWidget* fields, QWidget* parent)
    : QWidget(parent), title(std::move(t)) {
    setObjectName(QStringLiteral("ledgerReportBar"));
    row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(12);
    if (fields) fieldRow->addWidget(fields, 0, Qt::AlignBottom);
    row->addLayout(fieldRow);
    row->addStretch(1);
    setOffers(std::move(exportAction), std::move(printingContent));
}

// May be called any number of times. A button is made when its offer first appears and is then
// kept, so later calls merely swap the stored function and show or hide the button. Because the
// offers can arrive in either order, Export is inserted at Print's place if Print is already
// there.
void LedgerReportBar::setOffers(std::function<void()> exporter, PaperContent printingContent) {
    exportAction = std::move(exporter);
    paper = std::move(printingContent);
    if (exportAction && !exporting) {
        exporting = makeButton(QStringLiteral("Export\u2026"), ButtonVariant::outline, true, this);
        exporting->setObjectName(QStringLiteral("report.export"));
        exporting->setIcon(symbolIcon(QStringLiteral("square.and.arrow.up")));
        exporting->setToolTip(QStringLiteral("Save this report as a spreadsheet file (CSV)"));
        // The click looks up the member at that moment, not a copy of the function, so a new offer
        // needs no new connection and the signal stays connected once.
        connect(exporting, &QPushButton::clicked, this, [this] {
            if (exportAction) exportAction();
        });
        // Export stands before Print.
        row->insertWidget(printing ? row->indexOf(printing) : row->count(), exporting, 0, Qt::AlignBottom);
    }
    if (paper && !printing) {
        // The button gets a function that asks the bar for its current paper, so it follows later
        // calls of setOffers() too. With no paper on offer it yields an empty report.
        printing = new PrintReportButton(
            title, [this] { return paper ? paper() : PaperReport{}; }, this);
        printing->setObjectName(QStringLiteral("report.print"));
        row->addWidget(printing, 0, Qt::AlignBottom);
    }
    if (exporting) exporting->setVisible(static_cast<bool>(exportAction));
    if (printing) printing->setVisible(static_cast<bool>(paper));
}

// Extra lines follow the accounts and count in the total. This is how the net income to date ends
// up within total equity.
LedgerReportSection::LedgerReportSection(QString t, const std::vector<AccountBalance>& balances,
                                         std::vector<Line> extra)
    : title(std::move(t)) {
    lines.reserve(balances.size() + extra.size());
    for (const AccountBalance& b : balances) lines.push_back({text(b.account.code), text(b.account.name), b.balance()});
    for (Line& line : extra) lines.push_back(std::move(line));
    total = sectionTotal(lines);
}

// The section title is repeated on each row, so a row still tells where it belongs after sorting
// or filtering in a spreadsheet. A section with three lines gives four rows, the last holding its
// total with no code.
QList<QStringList> LedgerReportSection::csvRows() const {
    QList<QStringList> rows;
    rows.reserve(static_cast<qsizetype>(lines.size()) + 1);
    for (const Line& line : lines) rows.append({title, line.code, line.name, plainAmountCell(line.cents)});
    rows.append({title, QString(), QStringLiteral("Total ") + title, plainAmountCell(total)});
    return rows;
}

QColor halfMuted() {
    QColor fill = Theme::muted();
    fill.setAlphaF(0.5 * fill.alphaF());
    return fill;
}

// The amounts of the CSV rows go through here, while screen and paper use ledgerMoneyText(), so a
// change to one format does not reach the other.
QString plainAmountCell(std::int64_t cents) {
    return text(HomeCurrency::plainAmountText(cents, HomeCurrency::cachedCode()));
}

// Text that does not parse as a stored date is returned as it came, so a heading shows it and is
// not broken by it.
QString statementDayText(const QString& day) {
    if (!storedDate(day).isValid()) return day;
    return payablesDisplayDate(day);
}

// With assets of 1000, liabilities of 400, equity accounts of 500 and earnings of 100, total
// equity is 600, liabilities and equity come to 1000, and off is 0. The earnings line has no code
// and is left out when earnings are zero.
BalanceSheetStatement::BalanceSheetStatement(BalanceSheet s) : sheet(std::move(s)) {
    std::vector<LedgerReportSection::Line> earnings;
    if (sheet.earnings != 0) earnings.push_back({QString(), QStringLiteral("Net Income to Date"), sheet.earnings});
    sections.emplace_back(QStringLiteral("Assets"), sheet.assets);
    sections.emplace_back(QStringLiteral("Liabilities"), sheet.liabilities);
    sections.emplace_back(QStringLiteral("Equity"), sheet.equity, std::move(earnings));
    // The totals are picked by position, so the three sections must be added in the order above:
    // assets, liabilities, equity.
    totalAssets = sections[0].total;
    totalLiabilities = sections[1].total;
    totalEquity = sections[2].total;
    liabilitiesAndEquity = Money::add(totalLiabilities, totalEquity);
    off = Money::subtract(totalAssets, liabilitiesAndEquity);
    // Earnings are tested by themselves because they are no account and appear in none of the
    // three lists.
    empty = sheet.earnings == 0 && allZero(sheet.assets) && allZero(sheet.liabilities) && allZero(sheet.equity);
}

QStringList BalanceSheetStatement::csvHeader() {
    return {QStringLiteral("Section"), QStringLiteral("Code"), QStringLiteral("Account"), QStringLiteral("Amount")};
}

// The closing row leaves section and code blank; its cells must keep the order of csvHeader().
QList<QStringList> BalanceSheetStatement::csvRows() const {
    QList<QStringList> rows;
    for (const LedgerReportSection& section : sections) rows.append(section.csvRows());
    rows.append(
        {QString(), QString(), QStringLiteral("Total Liabilities & Equity"), plainAmountCell(liabilitiesAndEquity)});
    return rows;
}

QString BalanceSheetStatement::fileName() const {
    return QStringLiteral("balance-sheet-") + text(sheet.asOf) + QStringLiteral(".csv");
}

// Net income is revenue less expenses, so 5000 against 6200 gives -1200, a loss. As on the balance
// sheet, the sections are read by position.
ProfitLossStatement::ProfitLossStatement(ProfitAndLoss r) : report(std::move(r)) {
    sections.emplace_back(QStringLiteral("Revenue"), report.revenue);
    sections.emplace_back(QStringLiteral("Expenses"), report.expenses);
    netIncome = Money::subtract(sections[0].total, sections[1].total);
    empty = allZero(report.revenue) && allZero(report.expenses);
}

// The rows have the same four cells as those of the balance sheet: section, code, name and amount.
QList<QStringList> ProfitLossStatement::csvRows() const {
    QList<QStringList> rows;
    for (const LedgerReportSection& section : sections) rows.append(section.csvRows());
    rows.append({QString(), QString(), QStringLiteral("Net Income"), plainAmountCell(netIncome)});
    return rows;
}

// A positive off means more debits than credits, a negative one the reverse. LedgerBalanceCheck
// shows the size of the difference and drops its sign.
TrialBalanceStatement::TrialBalanceStatement(TrialBalance b) : balance(std::move(b)) {
    totalDebits = balance.totalDebit();
    totalCredits = balance.totalCredit();
    off = Money::subtract(totalDebits, totalCredits);
}

QStringList TrialBalanceStatement::csvHeader() {
    return {QStringLiteral("Code"), QStringLiteral("Account"), QStringLiteral("Type"), QStringLiteral("Debit"),
            QStringLiteral("Credit")};
}

QList<QStringList> TrialBalanceStatement::csvRows() const {
    QList<QStringList> rows;
    rows.reserve(static_cast<qsizetype>(balance.accounts.size()) + 1);
    for (const AccountBalance& b : balance.accounts) {
        const std::int64_t net = Money::subtract(b.debit, b.credit);
        // The credit is found by subtracting the other way round, not by turning the sign of net,
        // so both columns hold positive amounts.
        rows.append({text(b.account.code), text(b.account.name), accountTypeLabel(b.account.type),
                     net > 0 ? plainAmountCell(net) : QString(),
                     net < 0 ? plainAmountCell(Money::subtract(b.credit, b.debit)) : QString()});
    }
    rows.append(
        {QString(), QStringLiteral("Total"), QString(), plainAmountCell(totalDebits), plainAmountCell(totalCredits)});
    return rows;
}

QString TrialBalanceStatement::fileName() const {
    return QStringLiteral("trial-balance-") + text(balance.asOf) + QStringLiteral(".csv");
}

// The side is said in words because a listener cannot tell which column an amount stands in. Equal
// sides are spoken as "no balance", where the table has two blank cells.
QString trialBalanceLabel(const AccountBalance& b) {
    QString label = text(b.account.code) + QLatin1Char(' ') + text(b.account.name) + QStringLiteral(", ") +
                    accountTypeLabel(b.account.type) + QStringLiteral(", ");
    if (b.debit > b.credit) return label + QStringLiteral("debit ") + ledgerMoneyText(b.debit - b.credit, false);
    if (b.credit > b.debit) return label + QStringLiteral("credit ") + ledgerMoneyText(b.credit - b.debit, false);
    return label + QStringLiteral("no balance");
}

// Font, pen and clip are put back at the end, so the caller's painter is as it was. The clip cuts
// a long code at the column's width and keeps it from running into the name.
void LedgerCode::draw(QPainter& p, const QRect& row, const QString& code) {
    if (code.isEmpty()) return;
    p.save();
    p.setFont(appFont(12));
    p.setPen(Theme::mutedForeground());
    const QRect frame(row.left(), row.top(), width, row.height());
    p.setClipRect(frame);
    drawTabularText(p, frame, Qt::AlignLeft | Qt::AlignVCenter, code);
    p.restore();
}

// A line without a code, such as the net income to date, is spoken by its name alone, without a
// leading space.
LedgerLineRow::LedgerLineRow(QString c, QString n, std::int64_t amount, QWidget* parent)
    : QWidget(parent), code(std::move(c)), name(std::move(n)), cents(amount) {
    setFont(appFont(14));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName((code.isEmpty() ? name : code + QLatin1Char(' ') + name) + QStringLiteral(", ") +
                      ledgerMoneyText(cents, false));
}

QSize LedgerLineRow::sizeHint() const {
    // The parts must match paintEvent: 12 at each side, the code column with its gap, and 16
    // between name and amount. The code column is counted even if the line has no code.
    return {24 + LedgerCode::width + codeGap + fontMetrics().horizontalAdvance(name) + 16 +
                tabularWidth(font(), ledgerMoneyText(cents, false)),
            fontMetrics().height() + 12};
}

// The name is missing from the sum since it can elide; the code column and the amount hold their
// width.
QSize LedgerLineRow::minimumSizeHint() const {
    return {24 + LedgerCode::width + codeGap + tabularWidth(font(), ledgerMoneyText(cents, false)),
            sizeHint().height()};
}

void LedgerLineRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect inner = rect().adjusted(12, 6, -12, -6);
    LedgerCode::draw(p, inner, code);
    p.setFont(font());
    p.setPen(Theme::foreground());
    const QString money = ledgerMoneyText(cents, false);
    // The name starts behind the code column even when there is no code, so the names of a section
    // share one left edge.
    const int left = inner.left() + LedgerCode::width + codeGap;
    // The amount keeps its whole width as long as the row has it; the name gives way first.
    const QRect amountRoom(left, inner.top(), inner.right() + 1 - left, inner.height());
    drawAmountText(p, amountRoom, Qt::AlignRight | Qt::AlignVCenter, money);
    const int moneyWidth = std::min(amountRoom.width(), tabularWidth(font(), money));
    // If the names start at 80, the row ends at 287 and the amount is 70 wide, the name has 287 -
    // 70 - 16 - 80 = 121 pixels. In a very narrow row the difference would be negative, so it
    // stops at zero.
    drawName(p, QRect(left, inner.top(), std::max(0, inner.right() - moneyWidth - 16 - left), inner.height()), name);
}

LedgerBalanceCheck::LedgerBalanceCheck(std::optional<QString> l, std::int64_t o, QWidget* parent)
    : QWidget(parent), label(std::move(l)), off(o) {
    setObjectName(QStringLiteral("balanceCheck"));
    setFont(appFont(12));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label ? *label + QStringLiteral(", ") + statusText() : statusText());
}

// An off of -2500 and one of 2500 give the same text. The negation is done unsigned because
// negating the smallest 64-bit value as signed would overflow; its magnitude does not fit either,
// so the largest value that does is shown in its place.
QString LedgerBalanceCheck::statusText(std::int64_t off) {
    if (off == 0) return QStringLiteral("Balanced");
    // The magnitude of the most negative figure is one more than any figure holds: shown unsigned.
    const std::uint64_t magnitude = off < 0 ? 0 - static_cast<std::uint64_t>(off) : static_cast<std::uint64_t>(off);
    const std::int64_t shown = magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                                   ? std::numeric_limits<std::int64_t>::max()
                                   : static_cast<std::int64_t>(magnitude);
    return QStringLiteral("Off by ") + ledgerMoneyText(shown, false);
}

QColor LedgerBalanceCheck::statusColor() const { return off == 0 ? Theme::success() : Theme::destructive(); }

QSize LedgerBalanceCheck::sizeHint() const {
    const int labelWidth = label ? fontMetrics().horizontalAdvance(*label) + 16 : 0;
    return {24 + labelWidth + tabularWidth(font(), statusText()), fontMetrics().height() + 8};
}

void LedgerBalanceCheck::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const QRect inner = rect().adjusted(12, 4, -12, -4);
    if (label) {
        p.setPen(Theme::mutedForeground());
        p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, *label);
    }
    p.setPen(statusColor());
    // With a label the status stands at the right, across from it; without one it takes the
    // label's place at the left.
    drawTabularText(p, inner, (label ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, statusText());
}

// The widgets in totals may come without a parent; the card takes them over and stacks them in the
// given order below the double rule. A section without lines still gets its header and total.
LedgerStatementCard::LedgerStatementCard(const QString& title, const std::vector<LedgerReportSection>& sections,
                                         const QList<QWidget*>& totals, QWidget* parent)
    : QorCard(24, parent) {
    content()->setSpacing(24);
    content()->addWidget(statementTitle(title, this));
    auto* blocks = new QVBoxLayout;
    blocks->setSpacing(16);
    for (const LedgerReportSection& section : sections) {
        auto* block = new QVBoxLayout;
        block->setSpacing(0);
        block->addWidget(new LedgerSectionHeader(section.title, section.total, this));
        for (const LedgerReportSection::Line& line : section.lines)
            block->addWidget(new LedgerLineRow(line.code, line.name, line.cents, this));
        blocks->addLayout(block);
    }
    auto* foot = new QWidget(this);
    auto* footColumn = new QVBoxLayout(foot);
    footColumn->setContentsMargins(0, 0, 0, 0);
    footColumn->setSpacing(0);
    footColumn->addWidget(new PayablesDoubleRule(foot));
    footColumn->addSpacing(8);
    for (QWidget* total : totals) {
        // From here the foot owns the widget and deletes it with the card, so the caller must not
        // delete it or use it in a second card.
        total->setParent(foot);
        footColumn->addWidget(total);
    }
    blocks->addWidget(foot);
    content()->addLayout(blocks);
}

// The strip is added without a test here, since it hides itself when the figures do not agree, for
// example when equity is negative.
QWidget* makeBalanceSheetView(const BalanceSheetStatement& s, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("balanceSheet"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new LedgerOwnOweStrip(s.totalAssets, s.totalLiabilities, s.totalEquity, view));
    auto* total =
        new PayablesTotalLine(QStringLiteral("Total Liabilities & Equity"), s.liabilitiesAndEquity, true, false);
    total->setObjectName(QStringLiteral("balanceSheetTotal"));
    column->addWidget(new LedgerStatementCard(
        QStringLiteral("Balance Sheet as of ") + statementDayText(text(s.sheet.asOf)), s.sections,
        {total, new LedgerBalanceCheck(QStringLiteral("Balance Check"), s.off)}, view));
    column->addStretch(1);
    return view;
}

// The total line is made without a parent and becomes the card's own through the list of totals.
QWidget* makeProfitLossCard(const ProfitLossStatement& s, QWidget* parent) {
    auto* net = new PayablesTotalLine(QStringLiteral("Net Income"), s.netIncome, true, true);
    net->setObjectName(QStringLiteral("profitLossNet"));
    return new LedgerStatementCard(QStringLiteral("Profit & Loss: ") +
                                       statementDayText(text(s.report.from.value_or(std::string()))) +
                                       QStringLiteral(" to ") + statementDayText(text(s.report.to)),
                                   s.sections, {net}, parent);
}

QWidget* makeTrialBalanceCard(const TrialBalanceStatement& s, QWidget* parent) {
    auto* card = new QorCard(24, parent);
    card->content()->setSpacing(24);
    card->content()->addWidget(
        statementTitle(QStringLiteral("Trial Balance as of ") + statementDayText(text(s.balance.asOf)), card));
    card->content()->addWidget(new TrialBalanceTable(s, card));
    auto* check = new QVBoxLayout;
    check->setContentsMargins(0, 0, 0, 4);
    // There is no label here, so the status stands at the left beneath the table.
    check->addWidget(new LedgerBalanceCheck(std::nullopt, s.off, card));
    card->content()->addLayout(check);
    return card;
}

// The three columns must match the cells of statementPaperRows() and of the total rows that the
// callers append, in number and order.
std::vector<PaperColumn> statementPaperColumns() {
    return {{QStringLiteral("Code"), false, PaperColumn::Width::fit},
            {QStringLiteral("Account"), false, PaperColumn::Width::fill},
            {QStringLiteral("Amount"), true, PaperColumn::Width::fit}};
}

// A section's total stands in its heading row, before the lines, as it does on screen; the CSV
// rows put it after them.
std::vector<PaperRow> statementPaperRows(const std::vector<LedgerReportSection>& sections) {
    std::vector<PaperRow> rows;
    for (const LedgerReportSection& section : sections) {
        rows.push_back({PaperRow::Kind::section, {QString(), section.title, ledgerMoneyText(section.total, false)}, 0});
        for (const LedgerReportSection::Line& line : section.lines)
            rows.push_back({PaperRow::Kind::line, {line.code, line.name, ledgerMoneyText(line.cents, false)}, 0});
    }
    return rows;
}

PaperReport balanceSheetPaper(const BalanceSheetStatement& s) {
    PaperReport paper = PaperReport::titled(QStringLiteral("Balance Sheet"), QStringLiteral("Balance Sheet as of ") +
                                                                                 statementDayText(text(s.sheet.asOf)));
    // This is the same test the strip on screen makes, so the bar is printed for just those
    // figures that show it there.
    if (LedgerOwnOweStrip::agrees(s.totalAssets, s.totalLiabilities, s.totalEquity)) {
        paper.blocks.push_back(PaperBlock::paragraph(
            QStringLiteral("What you own: ") + ledgerMoneyText(s.totalAssets, false), PaperBlock::Tone::strong));
        // The bar's colours are resolved for this fixed appearance and not for the one in use, so
        // the paper looks the same whichever theme is on screen.
        const Theme::Appearance light{false, false};
        // The doubles set the proportions of the bar, while the labels are written from the exact
        // cents.
        paper.blocks.push_back(PaperBlock::bar(
            {{QStringLiteral("What you owe ") + ledgerMoneyText(s.totalLiabilities, false),
              HomeCurrency::doubleAmount(s.totalLiabilities), Theme::resolve(light, Theme::Color::warning)},
             {QStringLiteral("What's yours ") + ledgerMoneyText(s.totalEquity, false),
              HomeCurrency::doubleAmount(s.totalEquity), Theme::resolve(light, Theme::Color::accent)}}));
    }
    std::vector<PaperRow> rows = statementPaperRows(s.sections);
    rows.push_back(
        {PaperRow::Kind::total,
         {QString(), QStringLiteral("Total Liabilities & Equity"), ledgerMoneyText(s.liabilitiesAndEquity, false)},
         0});
    // The check is an ordinary line whose amount cell holds words, either "Balanced" or the
    // difference.
    rows.push_back(
        {PaperRow::Kind::line, {QString(), QStringLiteral("Balance Check"), LedgerBalanceCheck::statusText(s.off)}, 0});
    paper.blocks.push_back(PaperBlock::table(statementPaperColumns(), std::move(rows), false));
    return paper;
}

PaperReport profitLossPaper(const ProfitLossStatement& s) {
    PaperReport paper = PaperReport::titled(QStringLiteral("Profit and Loss"),
                                            QStringLiteral("Profit & Loss: ") +
                                                statementDayText(text(s.report.from.value_or(std::string()))) +
                                                QStringLiteral(" to ") + statementDayText(text(s.report.to)));
    // The net income row follows the sections as the total, in the order the card on screen has.
    std::vector<PaperRow> rows = statementPaperRows(s.sections);
    rows.push_back(
        {PaperRow::Kind::total, {QString(), QStringLiteral("Net Income"), ledgerMoneyText(s.netIncome, false)}, 0});
    paper.blocks.push_back(PaperBlock::table(statementPaperColumns(), std::move(rows), false));
    return paper;
}

PaperReport trialBalancePaper(const TrialBalanceStatement& s) {
    PaperReport paper =
        PaperReport::titled(QStringLiteral("Trial Balance"),
                            QStringLiteral("Trial Balance as of ") + statementDayText(text(s.balance.asOf)));
    std::vector<PaperRow> rows;
    for (const AccountBalance& b : s.balance.accounts) {
        const std::int64_t net = Money::subtract(b.debit, b.credit);
        // These five cells must stay in step with the five columns given to the table below, as
        // must those of the total row.
        rows.push_back({PaperRow::Kind::line,
                        {text(b.account.code), text(b.account.name), accountTypeLabel(b.account.type),
                         net > 0 ? ledgerMoneyText(net, false) : QString(),
                         net < 0 ? ledgerMoneyText(Money::subtract(b.credit, b.debit), false) : QString()},
                        0});
    }
    rows.push_back({PaperRow::Kind::total,
                    {QString(), QStringLiteral("Total"), QString(), ledgerMoneyText(s.totalDebits, false),
                     ledgerMoneyText(s.totalCredits, false)},
                    0});
    paper.blocks.push_back(PaperBlock::table({{QStringLiteral("Code"), false, PaperColumn::Width::fit},
                                              {QStringLiteral("Account"), false, PaperColumn::Width::fill},
                                              {QStringLiteral("Type"), false, PaperColumn::Width::fit},
                                              {QStringLiteral("Debit"), true, PaperColumn::Width::fit},
                                              {QStringLiteral("Credit"), true, PaperColumn::Width::fit}},
                                             std::move(rows)));
    // The result of the check stands as a paragraph below the table, whereas the balance sheet's
    // paper has it as a row.
    paper.blocks.push_back(PaperBlock::paragraph(LedgerBalanceCheck::statusText(s.off), PaperBlock::Tone::strong));
    return paper;
}

// Nothing is read here. Loading goes through startLoad(), which the subclass supplies and which a
// base constructor could not reach, so it waits for the first showEvent().
LedgerStatementReport::LedgerStatementReport(const QString& failureTitle, QWidget* parent) : QWidget(parent) {
    view = new LoadedView(
        failureTitle, 0,
        [this] {
            ++reloads;
            load();
        },
        skeletonHeight, this);
    LibraryChanges::onChange(this, ledgerChanges, [this] {
        // A report that has not been shown yet can skip the change, because its first showing
        // reads the books anyway.
        if (shown) load();
    });
}

// Reads on the first showing alone. Hiding the report and showing it again keeps its content,
// which changes to the ledger keep up to date. The flag must be set before load(), which does
// nothing without it.
void LedgerStatementReport::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown) return;
    shown = true;
    load();
}

// Callers need not know whether the report has been on screen: a new date or span set earlier is
// simply kept in its field, and the first showing reads with it.
void LedgerStatementReport::load() {
    if (shown) startLoad();
}

// State and content are set before the signal goes out, so whoever listens to loadFinished already
// finds the new result.
void LedgerStatementReport::finish(QWidget* content) {
    loaded = true;
    view->setContent(content);
    emit loadFinished();
}

// Emits the same signal as a success, so a listener has to look at the report's state to tell the
// two apart.
void LedgerStatementReport::fail(const QString& message) {
    loaded = false;
    view->setFailed(message);
    emit loadFinished();
}

namespace {

QVBoxLayout* reportColumn(QWidget* report) {
    auto* column = new QVBoxLayout(report);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    return column;
}

} // namespace

// The base constructor has already made the view, so it can be placed in the column here. The bar
// starts without offers and thus without buttons; display() supplies them once there is a
// statement.
LedgerAsOfReport::LedgerAsOfReport(QDate asOf, const QString& failureTitle, const QString& title, QWidget* parent)
    : LedgerStatementReport(failureTitle, parent),
      field(new PayablesDateField(QStringLiteral("As of Date"), 176, std::nullopt, std::nullopt, this)) {
    field->setObjectName(QStringLiteral("report.asOf"));
    // The date is set before the signal is connected, so the starting day causes neither
    // asOfChanged nor a load.
    field->setDate(asOf);
    reportBar = new LedgerReportBar({}, title, {}, field, this);
    QVBoxLayout* column = reportColumn(this);
    column->addWidget(reportBar);
    column->addWidget(view);
    column->addStretch(1);
    connect(field, &PayablesDateField::dateChanged, this, [this](const QDate& day) {
        // Listeners hear of the new day before reading starts. They also hear of it while the
        // report has not been shown, when load() does nothing.
        emit asOfChanged(day);
        load();
    });
}

QDate LedgerAsOfReport::asOf() const { return field->date(); }

// The field is left alone if it already has this day, so a listener may hand back the day it got
// from asOfChanged without setting off another round.
void LedgerAsOfReport::setAsOf(const QDate& day) {
    if (day != field->date()) field->setDate(day);
}

// The offers are withdrawn first, which hides both buttons; otherwise they would still give out
// the earlier statement beside a failure message.
void LedgerAsOfReport::failLoad(const QString& message) {
    reportBar->setOffers({}, {});
    fail(message);
}

LedgerBalanceSheetReport::LedgerBalanceSheetReport(QDate asOf, QWidget* parent)
    : LedgerAsOfReport(asOf, QStringLiteral("Couldn\u2019t read the balance sheet"), QStringLiteral("Balance Sheet"),
                       parent) {
    setObjectName(QStringLiteral("balanceSheetReport"));
}

void LedgerBalanceSheetReport::startLoad() {
    AppTasks::shared().library(
        this,
        [day = InfoText::calendarDayString(field->date())](ImportStore& store) {
            return std::make_shared<const BalanceSheetStatement>(store.ledgerReports().balanceSheet(day));
        },
        [this](const Outcome<std::shared_ptr<const BalanceSheetStatement>>& outcome) {
            if (!outcome.ok()) {
                // Dropping the old statement leaves exportCSV() with nothing to write after a
                // failed read.
                current.reset();
                return failLoad(TransactionsLoader::failureMessage(outcome.error()));
            }
            display(outcome.value());
        });
}

// Empty books get a message in place of a sheet of zeros, and no offers to export or print.
void LedgerBalanceSheetReport::display(std::shared_ptr<const BalanceSheetStatement> statement) {
    current = std::move(statement);
    if (current->empty) {
        reportBar->setOffers({}, {});
        finish(new LedgerBooksEmpty(QStringLiteral("Nothing in your books yet")));
        return;
    }
    // Export reads whatever is current at the click. Print holds its own pointer to this
    // statement, which therefore stays alive and unchanged for printing even after a reload
    // replaces current.
    reportBar->setOffers([this] { exportCSV(); }, [s = current] { return balanceSheetPaper(*s); });
    finish(makeBalanceSheetView(*current));
}

void LedgerBalanceSheetReport::exportCSV() {
    if (!current) return;
    saveCSVFile(this, current->fileName(), BalanceSheetStatement::csvHeader(), current->csvRows());
}

// This report has no date field or bar: its span comes in from outside as two date strings, and
// its paper goes out through paper().
LedgerProfitLossReport::LedgerProfitLossReport(QString s, QString e, QWidget* parent)
    : LedgerStatementReport(QStringLiteral("Couldn\u2019t read the profit and loss report"), parent),
      start(std::move(s)), end(std::move(e)) {
    setObjectName(QStringLiteral("profitLossReport"));
    QVBoxLayout* column = reportColumn(this);
    column->addWidget(view);
    column->addStretch(1);
}

// An unchanged span returns early and saves a read. Both ends are set before load(), so a change
// of both costs one read and not two.
void LedgerProfitLossReport::setSpan(const QString& s, const QString& e) {
    if (s == start && e == end) return;
    start = s;
    end = e;
    load();
}

void LedgerProfitLossReport::startLoad() {
    AppTasks::shared().library(
        this,
        [from = start.toStdString(), to = end.toStdString()](ImportStore& store) {
            return std::make_shared<const ProfitLossStatement>(store.ledgerReports().profitAndLoss(from, to));
        },
        [this](const Outcome<std::shared_ptr<const ProfitLossStatement>>& outcome) {
            if (!outcome.ok()) {
                current.reset();
                fail(TransactionsLoader::failureMessage(outcome.error()));
                return;
            }
            display(outcome.value());
        });
}

void LedgerProfitLossReport::display(std::shared_ptr<const ProfitLossStatement> statement) {
    current = std::move(statement);
    if (current->empty) {
        finish(new LedgerBooksEmpty(QStringLiteral("Nothing in your books for these dates")));
        return;
    }
    // This local hides the member of the same name that load() tests, so within the rest of the
    // function shown means the new widget.
    auto* shown = new QWidget;
    auto* column = new QVBoxLayout(shown);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(makeProfitLossCard(*current, shown));
    column->addStretch(1);
    finish(shown);
}

PaperContent LedgerProfitLossReport::paper() const {
    // An empty function tells the caller that there is nothing to print: no finished read, a
    // failed one, or a span without figures. LedgerReportBar::setOffers() hides its Print button
    // for such a value.
    if (!loaded || !current || current->empty) return {};
    // The closure shares ownership of the statement, so it can still be called after another span
    // has been loaded or the report is gone.
    return [s = current] { return profitLossPaper(*s); };
}

LedgerTrialBalanceReport::LedgerTrialBalanceReport(QDate asOf, QWidget* parent)
    : LedgerAsOfReport(asOf, QStringLiteral("Couldn\u2019t read the trial balance"), QStringLiteral("Trial Balance"),
                       parent) {
    setObjectName(QStringLiteral("trialBalanceReport"));
}

void LedgerTrialBalanceReport::startLoad() {
    AppTasks::shared().library(
        this,
        [day = InfoText::calendarDayString(field->date())](ImportStore& store) {
            return std::make_shared<const TrialBalanceStatement>(store.ledgerReports().trialBalance(day));
        },
        [this](const Outcome<std::shared_ptr<const TrialBalanceStatement>>& outcome) {
            if (!outcome.ok()) {
                // The reset goes before failLoad() because that emits loadFinished, and listeners
                // should not find the old statement still in place.
                current.reset();
                return failLoad(TransactionsLoader::failureMessage(outcome.error()));
            }
            display(outcome.value());
        });
}

// Unlike the other two reports this one has no empty state: without accounts it shows the header
// and the total row, and it still offers export and print.
void LedgerTrialBalanceReport::display(std::shared_ptr<const TrialBalanceStatement> statement) {
    current = std::move(statement);
    reportBar->setOffers([this] { exportCSV(); }, [s = current] { return trialBalancePaper(*s); });
    auto* shown = new QWidget;
    auto* column = new QVBoxLayout(shown);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(makeTrialBalanceCard(*current, shown));
    column->addStretch(1);
    finish(shown);
}

void LedgerTrialBalanceReport::exportCSV() {
    // Nothing is written before the first successful read or after a failed one.
    if (!current) return;
    saveCSVFile(this, current->fileName(), TrialBalanceStatement::csvHeader(), current->csvRows());
}

} // namespace qor

#include "moc_LedgerStatements.cpp"
