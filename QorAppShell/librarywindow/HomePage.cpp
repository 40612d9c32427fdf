/*
 * Builds the home page and keeps it in step with the import model and the clock. The constructor
 * lays out a header above a stack that shows either the first-run card or the sections, then
 * connects the model's signals to followCounts, which refreshes everything. A timer refreshes the
 * header and the recent documents each minute. Both lists are rebuilt from scratch, but only when
 * a text key of their content differs from the one last shown or a restyle forces it. Clicks leave
 * through the callbacks in actions, with the model's filters set first where a row needs them.
 */
#include "librarywindow/HomePage.h"

#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "librarywindow/FirstRunCard.h"
#include "controls/Hairline.h"
#include "library/HomeStats.h"
#include "library/ImportLines.h"
#include "library/ImportQueueModel.h"
#include "controls/PageBody.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/SymbolLabel.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <services/Inflected.h>
#include <store/documents/LibraryRow.h>
#include <store/documents/DocumentStore.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace qor {
namespace {

// Takes the part of the account's GECOS field before the first comma: "First Last,Room 4" gives
// "First Last". No entry or no field gives an empty string, which firstName turns into a neutral
// word.
QString fullUserName() {
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_gecos) return {};
    return QString::fromLocal8Bit(entry->pw_gecos).section(QLatin1Char(','), 0, 0);
}

QLabel* mutedText(const QString& text, QWidget* parent) {
    auto* label = makeLabel(text, "muted", parent);
    label->setFont(appBodyFont());
    // Plain text keeps Qt from reading markup into the words shown.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A titled block of the page, with an optional link at the end of its title line.
QWidget* section(const QString& title, QWidget* content, QWidget* parent, const QString& link = {},
                 std::function<void()> follow = {}) {
    // The layout moves content under this box, whatever parent it was made with, so the box owns
    // it from here on.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* line = new QHBoxLayout;
    auto* heading = new QLabel(title, box);
    heading->setFont(appFont(14, QFont::DemiBold));
    heading->setAccessibleDescription(QStringLiteral("heading"));
    line->addWidget(heading);
    line->addStretch(1);
    // The link needs both its words and something to do; with either missing, the title stands
    // alone.
    if (!link.isEmpty() && follow) {
        auto* button = makeButton(link, ButtonVariant::ghost, true, box);
        button->setProperty("role", QStringLiteral("link"));
        button->setFont(appFont(12, QFont::Medium));
        // With box as the context, the connection ends when the section is deleted.
        QObject::connect(button, &QPushButton::clicked, box, std::move(follow));
        line->addWidget(button);
    }
    column->addLayout(line);
    column->addWidget(content);
    return box;
}

// A clickable row of a ruled list: at least 44 high; the list rules it below.
QPushButton* listRow(QWidget* parent) {
    auto* row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("homeRow"));
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(44);
    // The hover colour is written into the style sheet as it is now, so a row keeps its old colour
    // after a change of appearance until it is built again. The selector has to match the object
    // name set above.
    row->setStyleSheet(QStringLiteral("QPushButton#homeRow { border: none; border-radius: 0; text-align: left; "
                                      "padding: 0 4px; background: transparent; }"
                                      "QPushButton#homeRow:hover, QPushButton#homeRow:pressed { background: %1; }")
                           .arg(Theme::muted().name()));
    // Callers cast the row's layout back to QHBoxLayout to add their labels, so this type must
    // stay.
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(12);
    return row;
}

// Goes by elapsed seconds, not calendar days: 90 seconds is 1 minute, 7200 is 2 hours, 100000 is
// "yesterday" and 172800 is 2 days. Parts of a unit are dropped.
QString relativeTime(double seconds, const QDateTime& now) {
    // A time ahead of the clock counts as zero seconds ago and reads "just now".
    const qint64 ago = std::max<qint64>(0, static_cast<qint64>(now.toSecsSinceEpoch() - seconds));
    const auto phrase = [](const char* format, qint64 n) {
        return QString::fromStdString(inflected(format, static_cast<long long>(n)));
    };
    if (ago < 60) return QStringLiteral("just now");
    if (ago < 3600) return phrase("^[%lld minute](inflect: true) ago", ago / 60);
    if (ago < 86400) return phrase("^[%lld hour](inflect: true) ago", ago / 3600);
    if (ago < 2 * 86400) return QStringLiteral("yesterday");
    return phrase("^[%lld day](inflect: true) ago", ago / 86400);
}

// takeAt hands the item to the caller but leaves its widget alive under the parent, so both are
// deleted here. The widgets go at once, not on a later turn of the event loop, so no pointer to a
// row may be kept across a rebuild.
void clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

HomePage::HomePage(ImportQueueModel* m, Actions a, QWidget* parent)
    : QWidget(parent), model(m), actions(std::move(a)), titleLabel(new QLabel(this)), dateLabel(new QLabel(this)),
      states(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("home.page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(896, 28, true, this);
    outer->addWidget(body);

    auto* header = new QWidget(body);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(6);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    titleLabel->setAccessibleDescription(QStringLiteral("heading"));
    dateLabel->setObjectName(QStringLiteral("pageDetail"));
    dateLabel->setFont(appBodyFont());
    headerColumn->addWidget(titleLabel);
    headerColumn->addWidget(dateLabel);
    body->addSection(header);
    body->addSection(new ImportMessageLine(model, body));

    card = new FirstRunCard([this] { actions.upload(); }, [this] { model->addSampleDocuments(); }, states);
    states->addWidget(card);
    sectionsPart = new QWidget(states);
    auto* column = new QVBoxLayout(sectionsPart);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(28);
    // The figures and the import line are given the model itself; followCounts refreshes neither
    // of them.
    column->addWidget(new HomeStats(model, sectionsPart));
    column->addWidget(new HomeImportLine(
        model, [this] { actions.go(ShellPage::upload); }, sectionsPart));
    auto* attention = new QWidget(sectionsPart);
    // Kept as a member because showAttention empties and refills this layout; the widget around it
    // stays for the page's life.
    attentionList = new QVBoxLayout(attention);
    attentionList->setContentsMargins(0, 0, 0, 0);
    attentionList->setSpacing(0);
    column->addWidget(section(QStringLiteral("Needs attention"), attention, sectionsPart));
    column->addWidget(section(QStringLiteral("Quick actions"), quickActions(), sectionsPart));
    auto* recentBox = new QWidget(sectionsPart);
    recentList = new QVBoxLayout(recentBox);
    recentList->setContentsMargins(0, 0, 0, 0);
    recentList->setSpacing(0);
    column->addWidget(section(QStringLiteral("Recent documents"), recentBox, sectionsPart,
                              QStringLiteral("Show All Documents"), [this] {
                                  // Filters left from an earlier visit would hide documents, so
                                  // they are dropped before the page opens.
                                  model->resetFilters();
                                  actions.go(ShellPage::documents);
                              }));
    states->addWidget(sectionsPart);
    body->addSection(states);

    // The greeting and the day move on with the clock.
    auto* minute = new QTimer(this);
    minute->setInterval(60 * 1000);
    connect(minute, &QTimer::timeout, this, &HomePage::followHeader);
    // Phrases such as "5 minutes ago" age without any signal from the model, so the clock has to
    // prompt them.
    connect(minute, &QTimer::timeout, this, &HomePage::showRecent);
    minute->start();
    // One change may raise several of these signals. The key checks in showAttention and
    // showRecent keep the repeated calls from rebuilding the same rows.
    connect(model, &ImportQueueModel::countsChanged, this, &HomePage::followCounts);
    connect(model, &ImportQueueModel::rowsChanged, this, &HomePage::followCounts);
    connect(model, &ImportQueueModel::stateChanged, this, &HomePage::followCounts);
    // The first fill comes last, since it uses the card, the stack and both list layouts made
    // above.
    followCounts();
}

// Hours 5 to 11 are morning and 12 to 16 afternoon; the rest, including 0 to 4, is evening. So
// 11:59 is still morning, 17:00 is evening and so is 03:00.
QString HomePage::greeting(const QTime& time) {
    const int hour = time.hour();
    if (hour >= 5 && hour <= 11) return QStringLiteral("Good morning");
    if (hour >= 12 && hour <= 16) return QStringLiteral("Good afternoon");
    return QStringLiteral("Good evening");
}

// Runs of spaces and leading ones are skipped, so "  First Last" gives "First". A name without
// words gives "there", which makes the title read "Good morning, there".
QString HomePage::firstName(const QString& fullName) {
    const QStringList words = fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QStringLiteral("there") : words.front();
}

QString HomePage::archiveCountText(qint64 saved) {
    return QString::fromStdString(
        inflected("^[%lld document](inflect: true) in the archive", static_cast<long long>(saved)));
}

// Works out the rows in the order they are shown, each with its count, the page it opens and,
// where that page has to be narrowed, a filter to run on the model first. An empty filter leaves
// the model as it is.
std::vector<HomePage::Attention> HomePage::attention(const ImportQueueModel& model) {
    const std::vector<LibraryRow>& rows = model.wholeRows();
    const auto count = [&rows](auto test) {
        return static_cast<qint64>(std::count_if(rows.begin(), rows.end(), test));
    };
    std::vector<Attention> all = {
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("Documents missing dates"),
         count([](const LibraryRow& r) { return r.status == ImportStatus::saved && !r.date; }), ShellPage::documents,
         [](ImportQueueModel& m) {
             // The reset comes first, because it would undo the filter set after it, and an older
             // filter left standing could hide some of the documents.
             m.resetFilters();
             m.setMissingDateOnly(true);
         }},
        {QStringLiteral("square.on.square"),
         QStringLiteral("Duplicate documents"),
         count([](const LibraryRow& r) { return r.duplicateOf.has_value(); }),
         ShellPage::duplicates,
         {}},
        {QStringLiteral("xmark.circle"), QStringLiteral("Documents that couldn't be read"), model.counts().failed,
         ShellPage::documents,
         [](ImportQueueModel& m) {
             m.resetFilters();
             m.setStatus(ImportStatus::failed);
         }},
        {QStringLiteral("doc.badge.ellipsis"),
         QStringLiteral("Saved with gaps"),
         static_cast<qint64>(model.flagged().size()),
         ShellPage::upload,
         {}},
    };
    // Rows with nothing to report are dropped, so an empty result means that all is well and
    // showAttention shows its calm line.
    std::erase_if(all, [](const Attention& row) { return row.count <= 0; });
    return all;
}

// Gives at most five saved documents, newest first. Equal times go by the higher id, so the order
// stays the same between calls: ids 1 and 2 saved at 200 and id 3 at 100 come out as 2, 1, 3.
std::vector<LibraryRow> HomePage::recent(const std::vector<LibraryRow>& rows) {
    std::vector<LibraryRow> saved;
    for (const LibraryRow& row : rows)
        if (row.savedAt) saved.push_back(row);
    std::sort(saved.begin(), saved.end(), [](const LibraryRow& a, const LibraryRow& b) {
        return *a.savedAt != *b.savedAt ? *a.savedAt > *b.savedAt : a.id > b.id;
    });
    if (saved.size() > 5) saved.resize(5);
    return saved;
}

// Brings the whole page up to date from the model's current state. It takes nothing from the
// signal that called it, so it may run at any time and any number of times once the page is built.
void HomePage::followCounts() {
    followHeader();
    const ImportCounts& counts = model->counts();
    // Until the library has been read once, neither the card nor the sections can be told apart.
    const bool known = counts.total() > 0 || model->libraryLoad() != ImportQueueModel::LibraryLoad::loading;
    states->setVisible(known);
    // The card stays up only while the library has no documents at all; one queued or failed
    // document already brings the sections.
    states->setCurrentWidget(counts.total() == 0 ? static_cast<QWidget*>(card) : sectionsPart);
    // While documents are being added, the samples can't be asked for again.
    card->samplesButton()->setEnabled(!model->adding());
    showAttention();
    showRecent();
}

// The rows carry colours of their own: a new appearance builds them again, once the restyling that
// reports it has finished with the widgets it walks.
void HomePage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::StyleChange && event->type() != QEvent::PaletteChange) return;
    if (!attentionList || !recentList || restyled) return; // still being built, or already asked
    // This flag does two jobs: it folds the further style and palette events into the one rebuild
    // already queued, and it carries showAttention and showRecent past their unchanged keys.
    restyled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            showAttention();
            showRecent();
            // Cleared only after both lists are rebuilt; any earlier, and a list with the same
            // content would keep its old colours.
            restyled = false;
        },
        Qt::QueuedConnection);
}

void HomePage::followHeader() {
    // Taken once, so the greeting and the date come from the same moment even around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    titleLabel->setText(greeting(now.time()) + QStringLiteral(", ") + firstName(fullUserName()));
    QString line = QLocale().toString(now.date(), QStringLiteral("dddd, MMMM d"));
    // Tests the total but shows the saved ones, so a library whose documents are all still queued
    // reports 0 in the archive.
    if (model->counts().total() > 0) line += QStringLiteral(" \u00b7 ") + archiveCountText(model->counts().saved);
    dateLabel->setText(line);
}

void HomePage::showAttention() {
    const std::vector<Attention> rows = attention(*model);
    QStringList key;
    // Two rows give a key like "Duplicate documents=2;Saved with gaps=1". Only labels and counts
    // go into it, as nothing else in a row varies.
    for (const Attention& row : rows) key << row.label + QLatin1Char('=') + QString::number(row.count);
    const QString fresh = key.join(QLatin1Char(';'));
    // Leaving unchanged rows alone spares them a needless rebuild, which would also take the
    // keyboard focus from a row that has it.
    if (fresh == shownAttention && !restyled) return;
    shownAttention = fresh;
    clear(attentionList);
    auto* parent = attentionList->parentWidget();
    if (rows.empty()) {
        auto* line = new QWidget(parent);
        line->setObjectName(QStringLiteral("home.attention.none"));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 16, 0, 16);
        layout->setSpacing(8);
        layout->addWidget(makeSymbolLabel(
            QStringLiteral("checkmark.circle"), [] { return Theme::success(); }, 16, line));
        layout->addWidget(mutedText(QStringLiteral("Nothing needs your attention."), line), 1);
        attentionList->addWidget(makeHairline(parent));
        attentionList->addWidget(line);
        attentionList->addWidget(makeHairline(parent));
        return;
    }
    attentionList->addWidget(makeHairline(parent));
    for (const Attention& row : rows) {
        auto* button = listRow(parent);
        // The button has no text of its own, only labels inside it, so a screen reader needs this
        // name: "Duplicate documents, 2".
        button->setAccessibleName(QStringLiteral("%1, %2").arg(row.label).arg(row.count));
        auto* layout = static_cast<QHBoxLayout*>(button->layout());
        layout->addWidget(makeSymbolLabel(
            row.icon, [] { return Theme::mutedForeground(); }, 16, button));
        auto* label = new QLabel(row.label, button);
        label->setFont(appBodyFont());
        layout->addWidget(label, 1);
        auto* number = new QLabel(QLocale().toString(row.count), button);
        number->setObjectName(QStringLiteral("home.attention.count"));
        number->setFont(appFont(14, QFont::DemiBold));
        layout->addWidget(number);
        layout->addWidget(makeSymbolLabel(
            QStringLiteral("chevron.right"), [] { return Theme::mutedForeground(); }, 12, button));
        // The row is captured by value, since the list it comes from is gone when this method
        // returns.
        connect(button, &QPushButton::clicked, this, [this, row] { pressed(row); });
        attentionList->addWidget(button);
        attentionList->addWidget(makeHairline(parent));
    }
}

// The filter runs before the page is opened, so the page comes up already narrowed. Rows without
// one skip the call, as calling an empty std::function throws.
void HomePage::pressed(const Attention& row) {
    if (row.filter) row.filter(*model);
    actions.go(row.page);
}

QWidget* HomePage::quickActions() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const struct {
        const char* symbol;
        const char* title;
        std::function<void()> run;
    } buttons[] = {
        {"square.and.arrow.down", "Import Documents\u2026", [this] { actions.upload(); }},
        {"bubble.left", "Ask a Question", [this] { actions.go(ShellPage::chat); }},
        {"book", "Open Notebooks", [this] { actions.go(ShellPage::notebooks); }},
    };
    for (const auto& b : buttons) {
        auto* button = makeButton(QString::fromUtf8(b.title), ButtonVariant::outline, true, row);
        button->setIcon(symbolIcon(QString::fromUtf8(b.symbol)));
        // connect keeps its own copy of run, so the table may go when this method returns.
        connect(button, &QPushButton::clicked, this, b.run);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    return row;
}

void HomePage::showRecent() {
    const std::vector<LibraryRow> rows = recent(model->wholeRows());
    // One time serves both the key and the labels below, so the phrase compared is the phrase
    // shown.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList key;
    for (const LibraryRow& r : rows)
        key << QString::number(r.id) + QString::fromStdString(r.displayName()) + relativeTime(*r.savedAt, now);
    const QString fresh = key.join(QLatin1Char(';'));
    if (fresh == shownRecent && !restyled) return;
    shownRecent = fresh;
    clear(recentList);
    auto* parent = recentList->parentWidget();
    recentList->addWidget(makeHairline(parent));
    if (rows.empty()) {
        auto* none = mutedText(QStringLiteral("Documents show here once they're read."), parent);
        none->setObjectName(QStringLiteral("home.recent.none"));
        none->setContentsMargins(0, 16, 0, 16);
        recentList->addWidget(none);
        recentList->addWidget(makeHairline(parent));
        return;
    }
    for (const LibraryRow& r : rows) {
        auto* button = listRow(parent);
        auto* layout = static_cast<QHBoxLayout*>(button->layout());
        // Underscores become spaces and the label is put in lower case: "Bank_Statement" shows as
        // "bank statement". A document without a type gets an empty label.
        QString kind = r.type ? QString::fromStdString(*r.type).replace(QLatin1Char('_'), QLatin1Char(' ')) : QString();
        auto* kindLabel = makeLabel(kind.toLower(), "caption", button);
        // The fixed width keeps the names lined up in one column, even beside an empty type.
        kindLabel->setFixedWidth(96);
        layout->addWidget(kindLabel);
        const QString name = QString::fromStdString(r.displayName());
        auto* nameLabel = new QLabel(button);
        nameLabel->setFont(appBodyFont());
        nameLabel->setTextFormat(Qt::PlainText);
        // The font has to be set before this, because the shortening measures with it. Names wider
        // than 420 pixels lose their middle, which keeps the start and the ending in view; the
        // tooltip has the full name.
        nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideMiddle, 420));
        nameLabel->setToolTip(name);
        layout->addWidget(nameLabel, 1);
        auto* when = makeLabel(relativeTime(*r.savedAt, now), "caption", button);
        when->setFixedWidth(120);
        when->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(when);
        // Uses the full name rather than the shortened one, with the type in front when there is
        // one.
        button->setAccessibleName(kind.isEmpty() ? name : kind.toLower() + QStringLiteral(", ") + name);
        // Only the id is kept, so the click doesn't depend on the local rows.
        connect(button, &QPushButton::clicked, this, [this, id = r.id] { actions.open(id); });
        recentList->addWidget(button);
        recentList->addWidget(makeHairline(parent));
    }
}

} // namespace qor
