/*
 * Builds the report builder's pickers, type chips and date fields, and writes the person's choices
 * straight into the settings object the page passed in. A control's handler changes one setting,
 * calls refresh() to bring the whole strip in line with the settings, then emits edited().
 * refresh() also corrects the columns after a change of row kind, replaces the columns picker when
 * its options must differ, and ends in arrange(), which picks a side by side or stacked layout.
 * Code that changes the settings from outside has to call refresh() itself to have them shown.
 */
#include "accounting/ledgerreports/LedgerReportControls.h"

#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "appearance/RetireWidget.h"
#include "controls/FlowLayout.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "theme/Theme.h"

#include <QBoxLayout>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <algorithm>

namespace qor {
namespace {

constexpr int pickerHeight = 40;
constexpr int rowSpacing = 16;
constexpr int columnSpacing = 12;
constexpr int chipSpacing = 4;

using Rows = LedgerReportChoices::Rows;
using Columns = LedgerReportChoices::Columns;

// Upper-cases the first letter of the type's raw value; the empty test is needed because raw[0]
// may not be written on an empty string.
QString typeTitle(AccountType type) {
    QString raw = QString::fromStdString(rawValue(type));
    if (!raw.isEmpty()) raw[0] = raw[0].toUpper();
    return raw;
}

} // namespace

// Built on the first call and shared from then on. The keys are what settings.range holds and what
// reportRangeDays() compares with, so a key changed here must change there too.
const std::vector<LedgerRangeTitle>& reportRangeTitles() {
    static const std::vector<LedgerRangeTitle> titles = {
        {QStringLiteral("ytd"), QStringLiteral("Year to Date")},
        {QStringLiteral("last_year"), QStringLiteral("Last Year")},
        {QStringLiteral("trailing_12"), QStringLiteral("Last 12 Months")},
        {QStringLiteral("custom"), QStringLiteral("Custom")},
    };
    return titles;
}

// Chips.

LedgerTypeChip::LedgerTypeChip(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setCheckable(true);
    setFont(appFont(12, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
    // Called for its accessible description, which would otherwise be missing until the first
    // refresh.
    setIncluded(false);
}

// Sets the look and the spoken state together; a bare setChecked() would leave the description
// behind. A click has already toggled the button by itself, and the refresh that follows sets it
// again from the settings.
void LedgerTypeChip::setIncluded(bool on) {
    setChecked(on);
    setAccessibleDescription(on ? QStringLiteral("Included") : QStringLiteral("Not included"));
    update();
}

// Ten pixels on either side of the text and a height of at least 28: a text 20 high gives 24, so
// 28 is used, while one 30 high gives 34. arrange() adds up these widths to tell whether the chips
// fit on one line.
QSize LedgerTypeChip::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * 10, std::max(28, metrics.height() + 2 * 2)};
}

void LedgerTypeChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on whole pixels and keeps it inside the widget; a
    // radius of half the height rounds the ends into a capsule.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = shape.height() / 2;
    if (included()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::accent());
        p.drawRoundedRect(shape, radius, radius);
    } else {
        p.setPen(QPen(Theme::strongBorder(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(shape, radius, radius);
    }
    p.setPen(included() ? Theme::accentForeground() : Theme::foreground());
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// Controls.

LedgerReportControls::LedgerReportControls(LedgerReportSettings& s, QWidget* parent)
    : QWidget(parent), settings(s), groups(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    // The settings are held by reference, so the object behind them must outlive this widget.
    setObjectName(QStringLiteral("report.controls"));
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(rowSpacing);

    std::vector<PopupOption> rowOptions;
    // The title serves as both key and shown text, which is why setRows() gets a title and turns
    // it back into a row kind.
    for (Rows value : allReportRows) {
        const QString title = QString::fromStdString(rawValue(value));
        rowOptions.push_back({title, title});
    }
    rowsSelect =
        new PopupSelect(QStringLiteral("Rows"), std::nullopt, rowOptions, QString(), std::nullopt, pickerHeight, this);
    rowsSelect->setObjectName(QStringLiteral("report.rows"));
    connect(rowsSelect, &PopupSelect::selected, this, &LedgerReportControls::setRows);
    groups->addWidget(group(QStringLiteral("Rows"), rowsSelect), 1, Qt::AlignTop);

    auto* chipArea = new QWidget(this);
    chipArea->setObjectName(QStringLiteral("report.types"));
    chipArea->setMinimumHeight(pickerHeight);
    auto* flow = new FlowLayout(chipSpacing, chipArea);
    flow->setContentsMargins(0, 0, 0, 0);
    for (AccountType type : allAccountTypes) {
        auto* chip = new LedgerTypeChip(typeTitle(type), chipArea);
        // Listens to clicked, which setChecked() doesn't emit, so the refresh that sets the chips
        // again can't come back into this handler.
        connect(chip, &QAbstractButton::clicked, this, [this, type] {
            toggleType(type);
            refresh();
            emit edited();
        });
        flow->addWidget(chip);
        chips.push_back(chip);
    }
    typesBox = group(QStringLiteral("Account Types"), chipArea);
    groups->addWidget(typesBox, 1, Qt::AlignTop);

    // Made without a control, because makeColumnsPicker() adds the picker later and may replace
    // it. The cast below relies on group() giving its box a QVBoxLayout.
    columnsBox = group(QStringLiteral("Columns"), nullptr);
    columnsColumn = static_cast<QVBoxLayout*>(columnsBox->layout());
    groups->addWidget(columnsBox, 1, Qt::AlignTop);

    std::vector<PopupOption> rangeOptions;
    for (const LedgerRangeTitle& r : reportRangeTitles()) rangeOptions.push_back({r.key, r.title});
    rangeSelect = new PopupSelect(QStringLiteral("Date Range"), std::nullopt, rangeOptions, QString(), std::nullopt,
                                  pickerHeight, this);
    rangeSelect->setObjectName(QStringLiteral("report.range"));
    connect(rangeSelect, &PopupSelect::selected, this, &LedgerReportControls::setRange);
    dates = new QWidget(this);
    dates->setObjectName(QStringLiteral("report.dates"));
    auto* dateRow = new QHBoxLayout(dates);
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateRow->setSpacing(8);
    const auto dateField = [&](const QString& label) {
        auto* field = new PayablesDateField(label, 150, std::nullopt, std::nullopt, dates);
        // The field speaks its label; the picker above already says what the pair is.
        if (auto* shownLabel = field->findChild<QLabel*>()) shownLabel->hide();
        dateRow->addWidget(field, 0, Qt::AlignVCenter);
        return field;
    };
    startDate = dateField(QStringLiteral("Start"));
    endDate = dateField(QStringLiteral("End"));
    dateRow->addStretch(1);
    connect(startDate, &PayablesDateField::dateChanged, this, [this](const QDate& date) {
        // A date the settings already hold ends here, without a refresh or an edited() that would
        // make the page compute the same table again.
        if (settings.start == date) return;
        settings.start = date;
        refresh();
        emit edited();
    });
    connect(endDate, &PayablesDateField::dateChanged, this, [this](const QDate& date) {
        if (settings.end == date) return;
        settings.end = date;
        refresh();
        emit edited();
    });
    groups->addWidget(group(QStringLiteral("Date Range"), rangeSelect, dates), 1, Qt::AlignTop);
    refresh();
}

QWidget* LedgerReportControls::group(const QString& title, QWidget* control, QWidget* extra) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignTop);
    auto* heading = makeLabel(title, "fieldLabel", box);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(appLabelFont());
    column->addWidget(heading);
    if (control) column->addWidget(control);
    if (extra) column->addWidget(extra);
    return box;
}

// The "Class" option stands in the list only for category rows, so the picker is made again when
// the row kind moves to or from categories.
void LedgerReportControls::makeColumnsPicker() {
    const bool classes = settings.spec.rows == Rows::categories;
    // A list of five options is taken to be the one with the class kind in it, so this number must
    // follow allReportColumns if a kind is added or removed. On the first call there is no picker
    // yet and one is made.
    if (columnsSelect && (columnsSelect->options()->actions().size() == 5) == classes) return;
    retireWidget(columnsSelect);
    std::vector<PopupOption> options;
    for (Columns value : allReportColumns) {
        const QString title = QString::fromStdString(rawValue(value));
        if (value != Columns::classes || classes) options.push_back({title, title});
    }
    // columnsPicker() returns another object after this, so a pointer to the earlier picker must
    // not be kept across a refresh.
    columnsSelect = new PopupSelect(QStringLiteral("Columns"), std::nullopt, options, QString(), std::nullopt,
                                    pickerHeight, columnsBox);
    columnsSelect->setObjectName(QStringLiteral("report.columns"));
    connect(columnsSelect, &PopupSelect::selected, this, &LedgerReportControls::setColumns);
    columnsColumn->addWidget(columnsSelect);
}

void LedgerReportControls::refresh() {
    // The first call has no earlier row kind to compare with and leaves the columns alone. Later,
    // going from category rows with class columns to account rows sets the columns to month, and
    // it must happen here, before the columns picker is made and given its selection.
    if (seenRows && *seenRows != settings.spec.rows) rowsChanged();
    seenRows = settings.spec.rows;
    const LedgerReportChoices& spec = settings.spec;

    const QString rowsTitle = QString::fromStdString(rawValue(spec.rows));
    rowsSelect->setSelection(rowsTitle);
    rowsSelect->setToolTip(QStringLiteral("Rows: ") + rowsTitle);

    typesBox->setVisible(spec.rows == Rows::accounts);
    // The constructor added the chips in the order of allAccountTypes, so one index serves both
    // lists; chip() relies on the same order.
    for (std::size_t i = 0; i < chips.size(); ++i) chips[i]->setIncluded(spec.types.contains(allAccountTypes[i]));

    // Must come before the selection is set, as it may put a new picker in place of columnsSelect.
    makeColumnsPicker();
    const QString columnsTitle = QString::fromStdString(rawValue(spec.columns));
    columnsSelect->setSelection(columnsTitle);
    columnsSelect->setToolTip(QStringLiteral("Columns: ") + columnsTitle);

    rangeSelect->setSelection(settings.range);
    // The tooltip shows the title that belongs to the key, or the bare key when no title is found
    // for it.
    rangeSelect->setToolTip(QStringLiteral("Date Range: ") + PopupSelect::selectedTitle(
                                                                 [] {
                                                                     std::vector<PopupOption> options;
                                                                     for (const LedgerRangeTitle& r :
                                                                          reportRangeTitles())
                                                                         options.push_back({r.key, r.title});
                                                                     return options;
                                                                 }(),
                                                                 settings.range)
                                                                 .value_or(settings.range));

    dates->setVisible(settings.range == QStringLiteral("custom"));
    {
        // Filling the fields must not count as an edit: a dateChanged let through here would reach
        // the handlers from the constructor, which write to the settings and emit edited().
        const QSignalBlocker quietStart(startDate);
        const QSignalBlocker quietEnd(endDate);
        // The start never passes the end in these fields, and the end never falls before the start.
        startDate->setRange(std::nullopt, settings.end.startOfDay());
        endDate->setRange(settings.start.startOfDay(), std::nullopt);
        startDate->setDate(settings.start);
        endDate->setDate(settings.end);
    }
    // Comes last, since the visibility and selections set above decide which groups count and how
    // wide they want to be.
    arrange();
}

// Moves class columns to month unless the rows are categories. It changes the settings without a
// signal or a redraw; refresh() calls it and then shows the result.
void LedgerReportControls::rowsChanged() {
    if (settings.spec.rows != Rows::categories && settings.spec.columns == Columns::classes)
        settings.spec.columns = Columns::month;
}

// Changes the settings and nothing else, so the caller refreshes the chips and emits edited(), as
// the chip's click handler does. Removing the last type is allowed and leaves the set empty.
void LedgerReportControls::toggleType(AccountType type) {
    if (settings.spec.types.contains(type))
        settings.spec.types.erase(type);
    else
        settings.spec.types.insert(type);
}

LedgerTypeChip* LedgerReportControls::chip(AccountType type) const {
    for (std::size_t i = 0; i < chips.size(); ++i)
        if (allAccountTypes[i] == type) return chips[i];
    // Reached for a type that isn't in allAccountTypes, so callers must be ready for null.
    return nullptr;
}

void LedgerReportControls::setRows(const QString& title) {
    // A title that names no row kind falls back to accounts, as an unknown column title falls back
    // to month in setColumns().
    settings.spec.rows = reportRowKind(title.toStdString()).value_or(Rows::accounts);
    refresh();
    emit edited();
}

void LedgerReportControls::setColumns(const QString& title) {
    settings.spec.columns = reportColumnKind(title.toStdString()).value_or(Columns::month);
    refresh();
    emit edited();
}

void LedgerReportControls::setRange(const QString& key) {
    // Stored as it comes, without a check against reportRangeTitles(); "custom" is the key that
    // makes refresh() show the date fields.
    settings.range = key;
    refresh();
    emit edited();
}

bool LedgerReportControls::stacked() const { return groups->direction() == QBoxLayout::TopToBottom; }

// The groups side by side when their natural widths fit, else one under another.
void LedgerReportControls::arrange() {
    // Adds up the natural widths and the gaps between groups. Three groups of 200, 300 and 180
    // need 680 + 2 * 16 = 712, so a strip 712 wide sets them side by side and one 711 wide stacks
    // them.
    int needed = 0;
    int shown = 0;
    std::vector<std::pair<QWidget*, int>> naturals;
    for (int i = 0; i < groups->count(); ++i) {
        QWidget* box = groups->itemAt(i)->widget();
        // isHidden() tells whether a group was hidden on purpose; isVisible() would be false for
        // all of them until the window is shown, and nothing would be counted.
        if (!box || box->isHidden()) continue;
        int natural = box->sizeHint().width();
        // The chips can wrap, so the box's own hint needn't be their width on one line. It is
        // added up instead: four chips of 60 need 240 + 3 * 4 = 252.
        if (box == typesBox) {
            natural = 0;
            for (const LedgerTypeChip* c : chips) natural += c->sizeHint().width();
            natural += chipSpacing * static_cast<int>(chips.size() - 1);
        }
        naturals.emplace_back(box, natural);
        needed += natural;
        ++shown;
    }
    needed += rowSpacing * std::max(0, shown - 1);
    const bool fits = needed <= width();
    groups->setDirection(fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    groups->setSpacing(fits ? rowSpacing : columnSpacing);
    // Side by side the groups share the width in proportion to their natural widths, so that each
    // has at least the width the row was chosen for (shared out evenly, the chips wrapped onto three
    // lines beside pickers with room to spare); one under another each keeps its own height, so
    // that no group is squeezed below its fixed-height pickers and no gap opens between them.
    for (const auto& [box, natural] : naturals) groups->setStretch(groups->indexOf(box), fits ? natural : 0);
}

void LedgerReportControls::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

} // namespace qor

#include "moc_LedgerReportControls.cpp"
