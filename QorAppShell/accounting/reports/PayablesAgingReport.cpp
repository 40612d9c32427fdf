/*
 * Sorts unpaid bills by how many days past due they are on a chosen day and sums them per vendor,
 * for the screen, a CSV file and paper. New bills and a new date both lead to redraw, which has
 * agingRows and bucketTotals work out the figures and hands them to the card and its table. The
 * rows last worked out are kept in current, which the CSV export reads, while the paper offer
 * holds a copy of its own. Loading and failure clear current and withdraw both offers, so that old
 * figures cannot be exported. Amounts stay in whole cents until they are turned into text.
 */
#include "accounting/reports/PayablesAgingReport.h"

#include "appcore/StoredDate.h"
#include "base/Money.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "helpers/InfoText.h"
#include "accounting/ledgerreports/LedgerStatements.h"
#include "appcore/LedgerText.h"
#include "states/LoadedView.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PayablesTotalLine.h"
#include "controls/QorCard.h"
#include "theme/Theme.h"
#include "appcore/UserMessage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>

namespace qor {
namespace {

using Buckets = std::array<std::int64_t, PayablesAgingRow::places>;

// Six amounts and a name's start, so that the table fits beside the sidebar at the window's first
// size and only narrower windows scroll it.
constexpr int cellWidth = 112;
constexpr int cellGap = 12;
// That is 24 for the insets, 6 times 124 for the amounts and 120 for the name, 888 in all.
// AgingLine::labelRoom takes the same insets and columns off again, so the two must change
// together.
constexpr int tableWidth = 24 + 6 * (cellWidth + cellGap) + 120;

// The order is that of columnTitles and of the places returned by place(), with the total last at
// 5. A change to one list needs the same change in the others.
const std::array<QString, PayablesAgingRow::places>& spokenPlaces() {
    static const std::array<QString, PayablesAgingRow::places> words = {
        QStringLiteral("up to 30 days"),  QStringLiteral("31 to 60 days"), QStringLiteral("61 to 90 days"),
        QStringLiteral("91 to 120 days"), QStringLiteral("over 120 days"), QStringLiteral("total")};
    return words;
}

// A stored day, not through a general date parser: the report reads two days a bill on every
// redraw, and such a parser takes a hundred times as long as the sums themselves.
std::optional<QDate> readDay(const std::optional<std::string>& text) {
    // A missing text and one that is no day give the same empty result, so callers need a single
    // fallback for both.
    const QDate day = text ? storedDate(*text) : QDate();
    if (!day.isValid()) return std::nullopt;
    return day;
}

// Keeps the content at least minWidth wide and scrolls sideways below that; as tall as the
// content plus the scroll bar when there is one.
class FitOrScroll : public QScrollArea {
public:
    FitOrScroll(QWidget* content, int minWidth, QWidget* parent) : QScrollArea(parent), least(minWidth) {
        setObjectName(QStringLiteral("fitOrScroll"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The wrapper takes the full height of its content, so there is nothing to scroll
        // vertically.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With a fixed vertical policy the layout goes by sizeHint alone, which is why each change
        // of height below has to call updateGeometry.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        content->setMinimumWidth(minWidth);
        // The scroll area owns the content from here on and watches its events itself, which is
        // how eventFilter gets to see the content's LayoutRequest.
        setWidget(content);
        viewport()->setAutoFillBackground(false);
        // Has to come after setWidget, which turns the content's background fill on.
        content->setAutoFillBackground(false);
        horizontalScrollBar()->installEventFilter(this);
    }
    QSize sizeHint() const override { return {least, heightFor(width())}; }
    // A least width of 0 lets the window become narrower than the content, which is what brings
    // the scroll bar.
    QSize minimumSizeHint() const override { return {0, heightFor(width())}; }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The base class goes first, as it resizes the content on the same events; the new height
        // is asked for after that.
        const bool handled = QScrollArea::eventFilter(watched, event);
        // The content grew or shrank: the wrapper takes its new height.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        // The style gave the scroll bar its height once shown.
        if (watched == horizontalScrollBar() && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
            updateGeometry();
        // The events are merely observed here, so the answer stays that of the base class.
        return handled;
    }

protected:
    // With a least width of 888, going from 900 to 880 asks for a new height, while going from 900
    // to 890 does not.
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        // Crossing the least width brings the scroll bar, or takes it away, and its height with it.
        if ((event->size().width() < least) != (event->oldSize().width() < least)) updateGeometry();
    }

private:
    // Exactly the least width still fits without a bar. The bar's height comes from its size hint,
    // so it can be counted before the bar is shown.
    int heightFor(int width) const {
        const int content = widget() ? widget()->sizeHint().height() : 0;
        return width < least ? content + horizontalScrollBar()->sizeHint().height() : content;
    }
    // The width below which the content scrolls instead of shrinking, in pixels.
    int least;
};

// One line of the table: the header, a vendor or the totals.
class AgingLine : public QWidget {
public:
    // The cells are painted by the line itself instead of being labels, so a vendor costs one
    // widget and not seven.
    enum class Kind { header, vendor, total };

    AgingLine(Kind kind, QWidget* parent) : QWidget(parent), kind(kind) {
        switch (kind) {
        case Kind::header:
            setFont(appFont(12, QFont::DemiBold));
            break;
        case Kind::vendor:
            setFont(appFont(14));
            break;
        case Kind::total:
            setFont(appFont(14, QFont::Bold));
            break;
        }
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The texts are what is drawn; the figures merely decide the colour of a vendor's cells. The
    // header can therefore pass zeros.
    void setLine(QString text, std::array<QString, PayablesAgingRow::places> texts, const Buckets& figures) {
        label = std::move(text);
        cells = std::move(texts);
        amounts = figures;
        update();
    }
    // The 16 is the 8 pixels above and below the text that paintEvent takes off again.
    QSize sizeHint() const override { return {tableWidth, fontMetrics().height() + 16}; }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (kind == Kind::header) p.fillRect(rect(), halfMuted());
        // Each vendor line draws its rule along its own top edge, so the lines need no separators
        // between them in the layout.
        if (kind == Kind::vendor) p.fillRect(QRect(0, 0, width(), 1), Theme::border());
        p.setFont(font());
        const QRect inner = rect().adjusted(12, 8, -12, -8);
        // QRect::right() is the last pixel inside, so one is added to get the edge from which
        // widths are subtracted.
        int right = inner.right() + 1;
        // Goes from the total leftwards, so that extra width falls to the name. The test comes
        // before the decrement, which ends the loop after place 0 without wrapping the unsigned
        // index. At a width of 888 the total's box runs from 764 to 876 and that of place 0 from
        // 144 to 256, which leaves the name 12 to 132.
        for (std::size_t i = PayablesAgingRow::places; i-- > 0;) {
            const QRect box(right - cellWidth, inner.top(), cellWidth, inner.height());
            right -= cellWidth + cellGap;
            if (kind == Kind::vendor)
                p.setPen(amounts[i] == 0 ? Theme::mutedForeground() : Theme::destructive());
            else
                p.setPen(Theme::foreground());
            if (kind == Kind::header)
                p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, cells[i]);
            else
                drawAmountText(p, box, Qt::AlignRight | Qt::AlignVCenter, cells[i]);
        }
        p.setPen(Theme::foreground());
        const QRect name(inner.left(), inner.top(), labelRoom(width()), inner.height());
        p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(label, Qt::ElideRight, name.width()));
    }

private:
    // Below a width of 768 the difference would be negative, so it stops at 0 and the name gets no
    // room.
    static int labelRoom(int width) {
        return std::max(0, width - 24 - static_cast<int>(PayablesAgingRow::places) * (cellWidth + cellGap));
    }

    Kind kind;
    QString label;
    std::array<QString, PayablesAgingRow::places> cells;
    Buckets amounts{};
};

// The lines inside a rounded outline, the double rule above the totals. A redraw takes the lines
// it has again and only makes those it lacks: a table of thousands of vendors made anew on every
// change of day would spend its time taking the old lines down.
class AgingTable : public QWidget {
public:
    explicit AgingTable(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("agingTable"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column = new QVBoxLayout(this);
        // One pixel on each side keeps the lines, which are painted over their parent, off the
        // outline drawn in paintEvent.
        column->setContentsMargins(1, 1, 1, 1);
        column->setSpacing(0);
        head = new AgingLine(AgingLine::Kind::header, this);
        head->setLine(QStringLiteral("Vendor"), PayablesAgingReport::columnTitles(), {});
        head->setAccessibleName(QString());
        column->addWidget(head);
        auto* rules = new QVBoxLayout;
        rules->setContentsMargins(0, 0, 0, 0);
        rules->addWidget(new PayablesDoubleRule(this));
        column->addLayout(rules);
        total = new AgingLine(AgingLine::Kind::total, this);
        total->setObjectName(QStringLiteral("agingTotal"));
        column->addWidget(total);
    }

    // Brings the vendor lines into step with the rows and then fills the totals. Lines are reused
    // by position, so text, figures, spoken name and tooltip all have to be set again for each
    // row.
    void setRows(const std::vector<PayablesAgingRow>& rows, const Buckets& totals) {
        for (std::size_t at = 0; at < rows.size(); ++at) {
            if (at == lines.size()) {
                auto* line = new AgingLine(AgingLine::Kind::vendor, this);
                line->setObjectName(QStringLiteral("agingRow"));
                // The header sits at 0, so vendor 0 goes to 1, vendor 1 to 2, and so on, all above
                // the double rule and the totals. This holds because surplus lines are hidden and
                // never taken out of the layout.
                column->insertWidget(static_cast<int>(at) + 1, line);
                lines.push_back(line);
            }
            const PayablesAgingRow& row = rows[at];
            std::array<QString, PayablesAgingRow::places> cells;
            for (std::size_t i = 0; i < cells.size(); ++i)
                cells[i] = row.buckets[i] == 0 ? QStringLiteral("\u2014") : ledgerMoneyText(row.buckets[i], false);
            const QString vendor = QString::fromStdString(row.vendor);
            lines[at]->setLine(vendor, std::move(cells), row.buckets);
            // The amounts are painted, so a screen reader gets them from this name.
            lines[at]->setAccessibleName(PayablesAgingReport::spokenRow(vendor, row.buckets));
            lines[at]->setToolTip(vendor); // the whole name where the line elides it
            // isHidden asks about the line itself. isVisible would also be false while the card or
            // the window is not shown.
            if (lines[at]->isHidden()) lines[at]->show();
        }
        // After five vendors, a day with three hides the lines at 3 and 4, which are ready for use
        // when the number grows again.
        for (std::size_t at = rows.size(); at < lines.size(); ++at) lines[at]->hide();
        std::array<QString, PayablesAgingRow::places> cells;
        // The totals show a zero as an amount, where a vendor's line has a dash.
        for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = ledgerMoneyText(totals[i], false);
        total->setLine(QStringLiteral("Total"), std::move(cells), totals);
        total->setAccessibleName(PayablesAgingReport::spokenRow(QStringLiteral("Total"), totals));
    }

protected:
    void paintEvent(QPaintEvent*) override { paintCardOutline(this); }

private:
    QVBoxLayout* column;
    AgingLine* head;
    AgingLine* total;
    std::vector<AgingLine*> lines; // the vendors' lines, those past the rows shown hidden
};

} // namespace

// The card of the report: its heading and the table, or the line saying nothing is owed.
class AgingCard : public QorCard {
public:
    explicit AgingCard(QWidget* parent = nullptr) : QorCard(24, parent) {
        setObjectName(QStringLiteral("agingCard"));
        content()->setSpacing(24);
        heading = new QLabel(this);
        heading->setObjectName(QStringLiteral("agingHeading"));
        heading->setTextFormat(Qt::PlainText);
        heading->setFont(appFont(16, QFont::DemiBold));
        heading->setWordWrap(true);
        markAccessibleHeading(heading);
        content()->addWidget(heading);
        none = new QLabel(QStringLiteral("No unpaid bills."), this);
        none->setObjectName(QStringLiteral("muted"));
        none->setFont(appBodyFont());
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, 16, 0, 16);
        content()->addWidget(none);
        table = new AgingTable(this);
        // The wrapper, not the table, is what display shows and hides, so that its scroll bar goes
        // with it.
        tableBox = fitOrScroll(table, tableWidth, this);
        content()->addWidget(tableBox);
        // Height the card is given beyond its own goes below the table, not between its parts.
        content()->addStretch(1);
    }
    // With no rows the table is hidden and keeps its earlier lines; the next day with rows
    // overwrites them.
    void display(const std::vector<PayablesAgingRow>& rows, const Buckets& totals, const std::string& day) {
        heading->setText(QStringLiteral("Aged Payables as of ") + payablesDisplayDate(QString::fromStdString(day)));
        none->setVisible(rows.empty());
        tableBox->setVisible(!rows.empty());
        if (!rows.empty()) table->setRows(rows, totals);
    }

private:
    QLabel* heading;
    QLabel* none;
    AgingTable* table;
    QWidget* tableBox;
};

namespace {

// Builds the printed report from the same rows as the screen. Without rows it holds a single
// sentence and no table.
PaperReport agingPaper(const std::vector<PayablesAgingRow>& rows, const std::string& day) {
    PaperReport paper =
        PaperReport::titled(QStringLiteral("Unpaid Bills by Age"),
                            QStringLiteral("Aged Payables as of ") + payablesDisplayDate(QString::fromStdString(day)));
    if (rows.empty()) {
        paper.blocks.push_back(PaperBlock::paragraph(QStringLiteral("No unpaid bills.")));
        return paper;
    }
    // The vendor column takes the width that the amounts, each as wide as its text needs, leave
    // over.
    std::vector<PaperColumn> columns{{QStringLiteral("Vendor"), false, PaperColumn::Width::fill}};
    for (const QString& title : PayablesAgingReport::columnTitles())
        columns.push_back({title, true, PaperColumn::Width::fit});
    std::vector<PaperRow> lines;
    // A zero becomes a dash in a vendor's row but stays an amount in the totals, as on the screen.
    const auto line = [&lines](PaperRow::Kind kind, const QString& label, const Buckets& buckets) {
        QStringList cells{label};
        for (std::int64_t cents : buckets)
            cells << (cents == 0 && kind == PaperRow::Kind::line ? QStringLiteral("\u2014")
                                                                 : ledgerMoneyText(cents, false));
        lines.push_back({kind, cells, 0});
    };
    for (const PayablesAgingRow& row : rows)
        line(PaperRow::Kind::line, QString::fromStdString(row.vendor), row.buckets);
    line(PaperRow::Kind::total, QStringLiteral("Total"), PayablesAgingReport::bucketTotals(rows));
    paper.blocks.push_back(PaperBlock::table(std::move(columns), std::move(lines)));
    return paper;
}

} // namespace

// FitOrScroll itself is local to this code, so others get it through this function as a plain
// widget.
QWidget* fitOrScroll(QWidget* content, int minWidth, QWidget* parent) {
    return new FitOrScroll(content, minWidth, parent);
}

// The same titles head the screen, the paper and the CSV file. Their positions are the indexes
// into a row's buckets.
const std::array<QString, PayablesAgingRow::places>& PayablesAgingReport::columnTitles() {
    static const std::array<QString, PayablesAgingRow::places> titles = {
        QStringLiteral("0\u201330"),   QStringLiteral("31\u201360"), QStringLiteral("61\u201390"),
        QStringLiteral("91\u2013120"), QStringLiteral("120+"),       QStringLiteral("Total")};
    return titles;
}

// Turns days past due into a bucket. Day 30 gives 29 / 30 = 0, day 31 gives 1, day 120 gives 119 /
// 30 = 3 and day 121 gives 4, where everything older stays. Bills due today or later leave at the
// first line; without it a negative quotient would wrap into a huge index.
std::size_t PayablesAgingReport::place(std::int64_t age) {
    if (age - 1 < 1) return 0;
    return static_cast<std::size_t>(std::min<std::int64_t>((age - 1) / 30, 4));
}

// Gives one row per vendor with something open, sorted by name, and none if the day itself cannot
// be read.
std::vector<PayablesAgingRow> PayablesAgingReport::agingRows(const std::vector<PayablesBill>& bills,
                                                             const std::string& day) {
    const std::optional<QDate> asOf = readDay(day);
    if (!asOf) return {};
    std::map<std::string, Buckets> vendors; // std::string orders by bytes: by code point in UTF-8
    for (const PayablesBill& bill : bills) {
        // A bill whose own date is missing or unreadable counts as dated on the report's day, so
        // it is kept instead of being dropped as a later one.
        const QDate billDay = readDay(bill.date).value_or(*asOf);
        if (billDay > *asOf) continue;
        const std::int64_t open = bill.balanceCents(day);
        // Paid and overpaid bills are left out, so a credit on one bill does not lower what is
        // owed on another.
        if (open < 1) continue;
        // The first due text present decides; one that is no day does not fall through to the next.
        const std::optional<std::string>& dueText =
            bill.rescheduledTo ? bill.rescheduledTo : (bill.dueDate ? bill.dueDate : bill.termsDue);
        // Without a readable due day the age runs from the bill's own date: dated 1 March and seen
        // on 15 April it is 45 days old, and 44 / 30 = 1 puts it under 31 to 60 days.
        const QDate due = readDay(dueText).value_or(billDay);
        const std::size_t at = place(due.daysTo(*asOf));
        // A vendor's first open bill creates the entry with all amounts at zero. As settled bills
        // were skipped above, no vendor ends up with an empty row.
        Buckets& buckets = vendors[bill.vendor];
        buckets[at] = Money::add(buckets[at], open);
        // Place 5 is the row's total and grows with each bill, so it equals the sum of the five
        // places before it.
        buckets[5] = Money::add(buckets[5], open);
    }
    std::vector<PayablesAgingRow> rows;
    rows.reserve(vendors.size());
    for (auto& [vendor, buckets] : vendors) rows.push_back({vendor, buckets});
    return rows;
}

// The total column is summed like the others, which makes place 5 of the result the grand total.
Buckets PayablesAgingReport::bucketTotals(const std::vector<PayablesAgingRow>& rows) {
    Buckets totals{};
    for (const PayablesAgingRow& row : rows)
        for (std::size_t i = 0; i < totals.size(); ++i) totals[i] = Money::add(totals[i], row.buckets[i]);
    return totals;
}

// Places at zero are skipped to keep the reading short. A vendor owing only in the second place is
// read as the name, "31 to 60 days" with its amount, and "total" with the same amount.
QString PayablesAgingReport::spokenRow(const QString& label, const Buckets& buckets) {
    QStringList parts{label};
    for (std::size_t i = 0; i < buckets.size(); ++i)
        if (buckets[i] != 0) parts.append(spokenPlaces()[i] + QLatin1Char(' ') + ledgerMoneyText(buckets[i], false));
    return parts.join(QStringLiteral(", "));
}

QStringList PayablesAgingReport::csvHeader() {
    QStringList header{QStringLiteral("Vendor")};
    for (const QString& title : columnTitles()) header.append(title);
    return header;
}

// Each row has the seven cells of csvHeader, and zeros are written as amounts, not dashes. The
// totals row is added even to an empty list, so exportCSV checks for that first.
QList<QStringList> PayablesAgingReport::csvRows(const std::vector<PayablesAgingRow>& rows) {
    QList<QStringList> out;
    const auto line = [&out](const QString& label, const Buckets& buckets) {
        QStringList cells{label};
        for (std::int64_t cents : buckets) cells.append(plainAmountCell(cents));
        out.append(cells);
    };
    for (const PayablesAgingRow& row : rows) line(QString::fromStdString(row.vendor), row.buckets);
    line(QStringLiteral("Total"), bucketTotals(rows));
    return out;
}

// For 2026-03-05 this gives unpaid-bills-by-age-2026-03-05.csv.
QString PayablesAgingReport::fileName(const std::string& day) {
    return QStringLiteral("unpaid-bills-by-age-") + QString::fromStdString(day) + QStringLiteral(".csv");
}

PayablesAgingReport::PayablesAgingReport(QDate asOf, QWidget* parent)
    : QWidget(parent),
      field(new PayablesDateField(QStringLiteral("As of Date"), 176, std::nullopt, std::nullopt, this)) {
    setObjectName(QStringLiteral("agingReport"));
    field->setObjectName(QStringLiteral("report.asOf"));
    // Set before the signal is connected below, so that the starting date does not set off a
    // redraw while the bar and the view do not exist yet.
    field->setDate(asOf);
    reportBar = new LedgerReportBar({}, QStringLiteral("Unpaid Bills by Age"), {}, field, this);
    view = new LoadedView(
        QStringLiteral("Couldn\u2019t read the bills"), 3, [this] { emit retryRequested(); }, std::nullopt, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(reportBar);
    column->addWidget(view);
    column->addStretch(1);
    // The signal goes out before the redraw, so bills that a directly connected listener sets in
    // response are already used by it.
    connect(field, &PayablesDateField::dateChanged, this, [this](const QDate& day) {
        emit asOfChanged(day);
        redraw();
    });
}

// The list is shared and read-only, so no bill is copied. A null pointer means not loaded yet and
// shows the loading state.
void PayablesAgingReport::setBills(std::shared_ptr<const std::vector<PayablesBill>> loaded) {
    bills = std::move(loaded);
    redraw();
}

void PayablesAgingReport::setFailed(const QString& message) {
    // With the bills gone, a later change of date shows loading instead of bringing back figures
    // from before the failure.
    bills.reset();
    current.clear();
    reportBar->setOffers({}, {});
    view->setFailed(message);
}

void PayablesAgingReport::setAsOf(const QDate& day) {
    // A day the field already holds is not set again, so a caller can pass back the day it was
    // just told of.
    if (day != field->date()) field->setDate(day);
}

QDate PayablesAgingReport::asOf() const { return field->date(); }

std::string PayablesAgingReport::day() const { return InfoText::calendarDayString(field->date()); }

// Ends in one of three states: loading without bills, failed if the sums throw, otherwise the
// card. Only the last emits redrawn. Each path sets the offers to match current.
void PayablesAgingReport::redraw() {
    if (!bills) {
        current.clear();
        reportBar->setOffers({}, {});
        view->setLoading();
        return;
    }
    const std::string asOfDay = day();
    Buckets totals{};
    try {
        current = agingRows(*bills, asOfDay);
        totals = bucketTotals(current);
    } catch (const std::exception& error) {
        // The failure may come from the rows or from their totals, and in the second case current
        // is already filled, so it is cleared here for both.
        current.clear();
        reportBar->setOffers({}, {});
        view->setFailed(userMessage(error));
        return;
    }
    if (current.empty()) {
        reportBar->setOffers({}, {});
    } else {
        // The paper offer carries its own rows and day and so prints what was on screen when it
        // was made. The CSV offer reads current when it is used.
        reportBar->setOffers([this] { exportCSV(); }, [rows = current, asOfDay] { return agingPaper(rows, asOfDay); });
    }
    // The card is made on the first successful redraw and kept, which is what allows the table to
    // reuse its lines.
    if (!screen) {
        screen = new AgingCard;
        view->setContent(screen);
    }
    screen->display(current, totals, asOfDay);
    // Needed on each redraw, because the view may still be showing its loading or failed state.
    view->setCurrentWidget(screen);
    emit redrawn();
}

void PayablesAgingReport::exportCSV() {
    if (current.empty()) return;
    // The field's day goes with the rows in current, since each change of date redraws at once.
    saveCSVFile(this, fileName(day()), csvHeader(), csvRows(current));
}

} // namespace qor

#include "moc_PayablesAgingReport.cpp"
