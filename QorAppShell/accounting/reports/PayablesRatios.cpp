/*
 * Shows financial ratios of the books on two days side by side, and gives the same figures as a
 * printout, a CSV file and spoken text. A first show, a changed date or a ledger change leads to
 * load(), which reads one record per day and hands the pair to display() or the error to fail().
 * In a pair, index 0 is the as-of day and index 1 the day compared with. The table in groups()
 * drives every form of the report: each row names a FinancialRatios method, and ratioText() turns
 * its result into the text shown. Both outcomes of a load end in loadFinished, once the records,
 * the bar's offers and the view are up to date.
 */
#include "accounting/reports/PayablesRatios.h"

#include "appearance/AccessibleHeading.h"
#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "helpers/InfoText.h"
#include "accounting/ledgerreports/LedgerBooksEmpty.h"
#include "accounting/ledgerreports/LedgerStatements.h"
#include "appcore/LedgerText.h"
#include "appearance/MeasuredLabel.h"
#include "states/LoadedView.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "theme/Theme.h"
#include "accounting/register/TransactionsLoader.h"

#include <store/ImportStore.h>
#include <store/money/CashFlowStore.h>

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>
#include <unicode/numberformatter.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qor {
namespace {

// A figure column is as wide as its widest figure, at least the room of a usual ratio and at most
// what leaves the names room in a narrow window; a figure wider still is cut with an ellipsis.
constexpr int valueWidth = 96;
constexpr int widestValue = 168;

// Both classes hold UTF-16, so the buffer is read as it stands. The length is passed along because
// getBuffer() doesn't promise a terminating zero.
QString fromICU(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Plain text is forced so that a character such as "<" in a name or message is shown and not read
// as markup.
QLabel* textLabel(const QString& text, const QFont& font, bool muted, QWidget* parent) {
    auto* label = new MeasuredLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // The style sheet colours it, following the appearance.
    if (muted) label->setObjectName(QStringLiteral("muted"));
    return label;
}

// The fixed width and right alignment put a column head over the right edge of the figures below
// it, as long as both are given the same width.
QLabel* valueLabel(const QString& text, const QFont& font, bool muted, int width, QWidget* parent) {
    QLabel* label = textLabel(text, font, muted, parent);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// A ratio in its column, its digits of equal width so the figures of a column line up; one too
// wide for the column is cut with an ellipsis and shown whole in its tooltip.
class RatioFigure : public QWidget {
public:
    // The parameter is moved into the member of the same name, so the body has to read this->text;
    // the bare name would be the emptied parameter.
    RatioFigure(QString text, const QFont& font, bool muted, int width, QWidget* parent)
        : QWidget(parent), text(std::move(text)), muted(muted) {
        setObjectName(QStringLiteral("ratioFigure"));
        setFont(font);
        setFixedWidth(width);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(this->text);
        // Only a figure that was cut gets a tooltip; for one that fits it would repeat what is
        // already visible.
        if (!fitAmount(font, this->text, width).whole) setToolTip(this->text);
    }
    // The size policy is fixed, so this hint sets the height: one line of the figure's own font.
    // The width is the one fixed in the constructor.
    QSize sizeHint() const override { return {width(), fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        // The colour is asked for at each painting and not stored, so a repaint after a theme
        // change uses the new one.
        p.setPen(muted ? Theme::mutedForeground() : Theme::foreground());
        drawAmountText(p, rect(), Qt::AlignRight | Qt::AlignVCenter, text);
    }

private:
    QString text;
    bool muted;
};

// The width both figure columns take: room for the widest figure of either day, within bounds.
int figureWidth(const PayablesRatios::Records& records) {
    // Starts at the lower bound and only grows. With figures measuring up to 120 the result is
    // 122, with nothing above 90 it stays 96, and a figure of 200 is held to 168.
    int widest = valueWidth;
    for (const PayablesRatios::Group& group : PayablesRatios::groups())
        for (const PayablesRatios::Row& row : group.rows) {
            const QString asOf = PayablesRatios::ratioText((records[0].*row.value)(), row.percent);
            const QString compared = PayablesRatios::ratioText((records[1].*row.value)(), row.percent);
            // Each day is measured in the font its column is drawn with, the label font for the
            // as-of day and the body font for the other. RatioRow must use the same two fonts, or
            // figures could be cut although the column was sized for them.
            widest =
                std::max({widest, tabularWidth(appLabelFont(), asOf) + 2, tabularWidth(appBodyFont(), compared) + 2});
        }
    return std::min(widest, widestValue);
}

// A stored day under the display template; a text that is no day stays as it is.
QString headText(const QDate& day) {
    // The day goes through its stored text first, so a head built from a date field reads the same
    // as one the printout builds from a record's asOf.
    return statementDayText(QString::fromStdString(InfoText::calendarDayString(day)));
}

// One ratio: its name over its explanation, then the as-of and the comparison figure, a rule under.
class RatioRow : public QWidget {
public:
    RatioRow(const PayablesRatios::Row& row, const PayablesRatios::Records& records, int figures, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("ratioRow"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* line = new QHBoxLayout(this);
        // The side margins equal those of the head row in display(), which keeps the heads above
        // their columns. The bottom has one pixel more than the top for the rule painted there.
        line->setContentsMargins(12, 6, 12, 7);
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        words->addWidget(textLabel(row.name, appLabelFont(), false, this));
        QLabel* help = textLabel(row.help, appCaptionFont(), true, this);
        help->setWordWrap(true);
        words->addWidget(help);
        // The words take all the stretch; the figures have fixed widths, so they stay at the right
        // edge whatever the window's width.
        line->addLayout(words, 1);
        const QString asOf = PayablesRatios::ratioText((records[0].*row.value)(), row.percent);
        const QString compared = PayablesRatios::ratioText((records[1].*row.value)(), row.percent);
        line->addWidget(new RatioFigure(asOf, appLabelFont(), false, figures, this));
        line->addWidget(new RatioFigure(compared, appBodyFont(), true, figures, this));
        // The row carries the whole sentence, name and both figures, so that a screen reader can
        // give the comparison in one piece.
        setAccessibleName(PayablesRatios::spokenRow(row, records));
        setAccessibleDescription(row.help);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), Theme::border());
    }
    // The explanation wraps to more lines in a narrow window; the row grows to hold them.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The vertical policy is fixed and the plain size hint doesn't follow the wrapping, so the
        // height needed at the present width is set as the minimum. Only the height is changed, so
        // the wrapping it was computed for still holds.
        setMinimumHeight(layout()->totalHeightForWidth(width()));
    }
};

// The three groups, each a heading over its ratio rows.
QWidget* ratioGroups(const PayablesRatios::Records& records, int figures, QWidget* parent) {
    // Spacing is nested: 8 between a heading and its rows, 24 between groups. The caller passes
    // the column width, because the heads outside this widget need the same one.
    auto* groups = new QWidget(parent);
    groups->setObjectName(QStringLiteral("ratioGroups"));
    auto* column = new QVBoxLayout(groups);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    for (const PayablesRatios::Group& group : PayablesRatios::groups()) {
        auto* block = new QVBoxLayout;
        block->setSpacing(8);
        QLabel* title = textLabel(group.title, appFont(18, QFont::DemiBold), false, groups);
        markAccessibleHeading(title);
        block->addWidget(title);
        for (const PayablesRatios::Row& row : group.rows) block->addWidget(new RatioRow(row, records, figures, groups));
        column->addLayout(block);
    }
    return groups;
}

} // namespace

// Works from the records alone and not from the page's fields, so a printout is headed by the days
// its figures were read for even if the fields have moved on. Figures are given whole here,
// without the cut made on screen.
PaperReport PayablesRatios::paper(const Records& records) {
    std::vector<PaperRow> rows;
    for (const Group& group : groups()) {
        // A section row fills the two figure cells with empty texts to match the table's three
        // columns; the explanation below each ratio is a single-cell note.
        rows.push_back({PaperRow::Kind::section, {group.title, QString(), QString()}, 0});
        for (const Row& row : group.rows) {
            rows.push_back({PaperRow::Kind::line,
                            {row.name, ratioText((records[0].*row.value)(), row.percent),
                             ratioText((records[1].*row.value)(), row.percent)},
                            0});
            rows.push_back({PaperRow::Kind::note, {row.help}, 1});
        }
    }
    // The columns are headed by the days their figures are of.
    const auto day = [](const std::string& text) { return statementDayText(QString::fromStdString(text)); };
    PaperReport out = PaperReport::titled(QStringLiteral("Financial Ratios"),
                                          QStringLiteral("Financial Ratios as of ") + day(records[0].asOf) +
                                              QStringLiteral(", compared with ") + day(records[1].asOf));
    out.blocks.push_back(PaperBlock::table({{QStringLiteral("Ratio"), false, PaperColumn::Width::fill},
                                            {day(records[0].asOf), true, PaperColumn::Width::fit},
                                            {day(records[1].asOf), true, PaperColumn::Width::fit}},
                                           std::move(rows)));
    // The same sentence stands under the ratios in display(); a change to one belongs in the other
    // too.
    out.blocks.push_back(
        PaperBlock::paragraph(QStringLiteral("A dash means your books don't hold what that ratio needs on that date."),
                              PaperBlock::Tone::muted));
    return out;
}

// Built on the first call and shared from then on. The order here is the order on screen, on paper
// and in the CSV file, and a ratio added here appears in all of them, is measured by figureWidth()
// and counts in allMissing(). The last value of a row chooses a percentage over a plain ratio.
const std::vector<PayablesRatios::Group>& PayablesRatios::groups() {
    static const std::vector<Group> table = {
        {QStringLiteral("Liquidity"),
         {{QStringLiteral("Current Ratio"),
           QStringLiteral("Can you pay what's due within a year? Above 1 means what you'll have in hand covers it."),
           &FinancialRatios::currentRatio, false},
          {QStringLiteral("Quick Ratio"),
           QStringLiteral(
               "The same with only cash and money owed to you. Above 1 means you can pay without selling anything."),
           &FinancialRatios::quickRatio, false}}},
        {QStringLiteral("Profitability"),
         {{QStringLiteral("Gross Margin"),
           QStringLiteral("What's left of each dollar of sales after the cost of the goods sold (5000s accounts)."),
           &FinancialRatios::grossMargin, true},
          {QStringLiteral("Net Margin"), QStringLiteral("What's left of each dollar of revenue after every expense."),
           &FinancialRatios::netMargin, true}}},
        {QStringLiteral("Solvency"),
         {{QStringLiteral("Debt to Equity"),
           QStringLiteral("What you owe for each dollar that's yours. Lower means less borrowed."),
           &FinancialRatios::debtToEquity, false}}}};
    return table;
}

// Takes the system's locale, so decimal marks follow the user's settings wherever this form is
// called, the CSV rows included.
QString PayablesRatios::ratioText(std::optional<double> ratio, bool percent) {
    return ratioText(ratio, percent, QLocale::system().name());
}

// A percentage is scaled by 100 and gets one decimal, a plain ratio gets two. In an English locale
// 0.2537 reads "25.4%" as a percentage and "0.25" as a ratio. No value gives a dash, which is
// distinct from a true zero.
QString PayablesRatios::ratioText(std::optional<double> ratio, bool percent, const QString& locale) {
    if (!ratio) return QStringLiteral("-");
    // What shows as zero at the figure's precision is zero, with no minus sign before it.
    const double step = percent ? 1000 : 100;
    // The step is the number of shown units in 1: tenths of a percent or hundredths. A plain
    // -0.004 becomes -0.4, rounds to zero and is written "0.00"; -0.006 rounds to -1 and keeps its
    // sign as "-0.01".
    if (std::round(*ratio * step) == 0) ratio = 0.0;
    UErrorCode status = U_ZERO_ERROR;
    auto writer = icu::number::NumberFormatter::withLocale(icu::Locale(locale.toLatin1().constData()));
    const auto formatted =
        percent ? writer.unit(icu::MeasureUnit::getPercent())
                      .scale(icu::number::Scale::powerOfTen(2))
                      .precision(icu::number::Precision::fixedFraction(1))
                      .formatDouble(*ratio, status)
                : writer.precision(icu::number::Precision::fixedFraction(2)).formatDouble(*ratio, status);
    // If ICU can't format the number, the figure is still written with the same count of decimals,
    // but without the locale's marks and digits.
    if (U_FAILURE(status))
        return percent ? QString::number(*ratio * 100, 'f', 1) + QLatin1Char('%') : QString::number(*ratio, 'f', 2);
    const icu::UnicodeString text = formatted.toString(status);
    return fromICU(text);
}

// A single ratio with a value is enough to answer false, and the search stops there.
bool PayablesRatios::allMissing(const FinancialRatios& figures) {
    for (const Group& group : groups())
        for (const Row& row : group.rows)
            if ((figures.*row.value)()) return false;
    return true;
}

// Only the as-of day goes into the name, so two exports that differ just in the compared day
// suggest the same file name.
QString PayablesRatios::fileName(const Records& r) {
    return QStringLiteral("ratios-") + QString::fromStdString(r[0].asOf) + QStringLiteral(".csv");
}

// The days are written as stored, not in the display form used on screen and paper.
QStringList PayablesRatios::csvHeader(const Records& r) {
    return {QStringLiteral("Ratio"), QString::fromStdString(r[0].asOf), QString::fromStdString(r[1].asOf)};
}

// One row per ratio with three cells, matching csvHeader(). Group titles are left out, and a
// missing ratio is written as a dash.
QList<QStringList> PayablesRatios::csvRows(const Records& r) {
    QList<QStringList> rows;
    for (const Group& group : groups())
        for (const Row& row : group.rows)
            rows.append(
                {row.name, ratioText((r[0].*row.value)(), row.percent), ratioText((r[1].*row.value)(), row.percent)});
    return rows;
}

// Gives, for example, "Current Ratio: 1.50, compared with 1.25".
QString PayablesRatios::spokenRow(const Row& row, const Records& r) {
    return row.name + QStringLiteral(": ") + ratioText((r[0].*row.value)(), row.percent) +
           QStringLiteral(", compared with ") + ratioText((r[1].*row.value)(), row.percent);
}

PayablesRatios::PayablesRatios(QDate day, QWidget* parent)
    : QWidget(parent),
      asOfDate(new PayablesDateField(QStringLiteral("As of Date"), 176, std::nullopt, std::nullopt, this)),
      compareDate(new PayablesDateField(QStringLiteral("Compare To"), 176, std::nullopt, std::nullopt, this)) {
    setObjectName(QStringLiteral("ratiosReport"));
    asOfDate->setObjectName(QStringLiteral("report.asOf"));
    compareDate->setObjectName(QStringLiteral("report.compareTo"));
    asOfDate->setDate(day);
    const QDate yearBefore = day.addYears(-1);
    // Stepping back from 29 February gives 28 February. An invalid day has no year before it, and
    // then both fields get the same day.
    compareDate->setDate(yearBefore.isValid() ? yearBefore : day);
    auto* fields = new QWidget(this);
    auto* fieldRow = new QHBoxLayout(fields);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->setSpacing(12);
    fieldRow->addWidget(asOfDate, 0, Qt::AlignBottom);
    fieldRow->addWidget(compareDate, 0, Qt::AlignBottom);
    reportBar = new LedgerReportBar({}, QStringLiteral("Financial Ratios"), {}, fields, this);
    view = new LoadedView(
        QStringLiteral("Couldn\u2019t read the report"), 3,
        [this] {
            // Counts only the reloads asked for through the view; loads started by a new date or a
            // ledger change leave the number alone.
            ++reloads;
            load();
        },
        std::nullopt, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addWidget(reportBar);
    column->addWidget(view);
    column->addStretch(1);
    // Connected after the starting days are set, so filling the fields here doesn't run
    // datesChanged().
    connect(asOfDate, &PayablesDateField::dateChanged, this, &PayablesRatios::datesChanged);
    connect(compareDate, &PayablesDateField::dateChanged, this, &PayablesRatios::datesChanged);
    // Changes may arrive before the page was ever shown; load() ignores them then, and the first
    // show reads the current books.
    LibraryChanges::onChange(this, ledgerChanges, [this] { load(); });
}

QDate PayablesRatios::asOf() const { return asOfDate->date(); }
QDate PayablesRatios::compareTo() const { return compareDate->date(); }

void PayablesRatios::setAsOf(const QDate& day) {
    // Setting the day already chosen does nothing, so it starts no new reading.
    if (day != asOfDate->date()) asOfDate->setDate(day);
}

void PayablesRatios::setCompareTo(const QDate& day) {
    if (day != compareDate->date()) compareDate->setDate(day);
}

void PayablesRatios::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show loads. The flag must be set before the call, since load() returns at
    // once while it is false. It isn't cleared on hiding, so later changes still load while the
    // page is out of sight.
    if (shown) return;
    shown = true;
    load();
}

// The heads follow the fields at once; the figures below stay until the new ones arrive.
void PayablesRatios::datesChanged() {
    // The tests cover the time before display() has built the heads, when there is nothing to
    // retitle.
    if (asOfHead) asOfHead->setText(headText(asOf()));
    if (compareHead) compareHead->setText(headText(compareTo()));
    load();
}

// The days are taken from the fields as the task is made, so the reading itself touches no widget
// and a later edit can't alter its days.
void PayablesRatios::load() {
    if (!shown) return;
    // One reading a day, the as-of day first; its failure ends the load before the second.
    AppTasks::shared().library(
        this,
        [days = std::array<std::string, 2>{InfoText::calendarDayString(asOf()),
                                           InfoText::calendarDayString(compareTo())}](ImportStore& store) {
            Records read;
            for (std::size_t i = 0; i < days.size(); ++i) read[i] = store.cashFlow().financialRatios(days[i]);
            return read;
        },
        [this](const Outcome<Records>& outcome) {
            if (!outcome.ok()) return fail(TransactionsLoader::failureMessage(outcome.error()));
            display(outcome.value());
        });
}

// Dropping the records makes exportCSV() do nothing, and clearing the offers takes export and
// printing off the bar, so figures from an earlier load can't go out under a failed one.
// loadFinished is sent here too, so it doesn't by itself mean success.
void PayablesRatios::fail(const QString& message) {
    records.reset();
    reportBar->setOffers({}, {});
    view->setFailed(message);
    emit loadFinished();
}

void PayablesRatios::display(const Records& loaded) {
    records = loaded;
    // Both days have to be without any ratio. If just one has a value, the table is shown with
    // dashes for the rest.
    if (allMissing(loaded[0]) && allMissing(loaded[1])) {
        reportBar->setOffers({}, {});
        view->setContent(new LedgerBooksEmpty(QStringLiteral("Nothing in your books yet")));
        emit loadFinished();
        return;
    }
    // The two offers differ in what they hold: the printout keeps its own copy of this load's
    // records, while the export reads the member when it is run.
    reportBar->setOffers([this] { exportCSV(); }, [loaded] { return paper(loaded); });
    // Made in its place, so that its parts polish once with the page's sheet.
    auto* content = new QWidget(view);
    content->setObjectName(QStringLiteral("ratiosContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    // The heads stand over the value columns, close above the first group.
    auto* top = new QVBoxLayout;
    top->setSpacing(8);
    auto* heads = new QWidget(content);
    heads->setObjectName(QStringLiteral("ratioHeads"));
    heads->setAccessibleName(QString());
    auto* headRow = new QHBoxLayout(heads);
    headRow->setContentsMargins(12, 0, 12, 0);
    headRow->addStretch(1);
    // One width for heads and rows, measured over both days; separate measurements could set the
    // heads off from their figures.
    const int figures = figureWidth(loaded);
    // Headed by the fields' days, the same source datesChanged() uses when it renames these
    // labels.
    asOfHead = valueLabel(headText(asOf()), appCaptionFont(), true, figures, heads);
    compareHead = valueLabel(headText(compareTo()), appCaptionFont(), true, figures, heads);
    headRow->addWidget(asOfHead);
    headRow->addWidget(compareHead);
    top->addWidget(heads);
    top->addWidget(ratioGroups(loaded, figures, content));
    column->addLayout(top);
    QLabel* note = textLabel(QStringLiteral("A dash means your books don't hold what that ratio needs on that date."),
                             appCaptionFont(), true, content);
    note->setWordWrap(true);
    column->addWidget(note);
    // Room the wrapped explanations leave over goes below the footnote, not above it.
    column->addStretch(1);
    view->setContent(content);
    emit loadFinished();
}

// Without records, before the first successful load or after a failed one, no file is offered.
void PayablesRatios::exportCSV() {
    if (!records) return;
    saveCSVFile(this, fileName(*records), csvHeader(*records), csvRows(*records));
}

} // namespace qor

#include "moc_PayablesRatios.cpp"
