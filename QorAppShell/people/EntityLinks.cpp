/*
 * Narrows the calendar's event and account lists to those tied to one entity's documents, and
 * shows the result as clickable rows. The matching goes by document id alone and walks the input
 * lists in order, so the output keeps their order. Both list widgets are filled once, in their
 * constructors, and do not follow later changes; new data needs new widgets. An event row wraps
 * the caller's callback together with its own document id, and a click or key press on the row
 * runs it.
 */
#include "people/EntityLinks.h"

#include "accountspage/CalendarAccountRow.h"
#include "appearance/AppStyle.h"
#include "controls/ToneLabel.h"
#include "people/EntityReviewRow.h"

#include <base/HomeCurrency.h>
#include <theme/Theme.h>

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <set>

namespace qor {

EntityLinks EntityLinks::make(const std::vector<LibraryRow>& documents, const std::vector<CalendarEvent>& events,
                              const std::vector<CalendarAccount>& accounts) {
    // own takes every document's id, bearing only those whose type CalendarAccount::firstKind
    // accepts. With documents 4 (accepted) and 9 (not accepted), events of both are kept, but an
    // account sourced only from 9 is dropped.
    std::set<std::int64_t> own, bearing;
    for (const LibraryRow& row : documents) {
        own.insert(row.id);
        if (row.type && CalendarAccount::firstKind(*row.type)) bearing.insert(row.id);
    }
    EntityLinks links;
    // A projected event is left out even when its id matches a document.
    for (const CalendarEvent& event : events)
        if (!event.projected && own.count(event.id)) links.events.push_back(event);
    for (const CalendarAccount& account : accounts)
        for (const CalendarAccountSource& source : account.sources)
            if (bearing.count(source.id)) {
                // One matching source is enough; the break keeps an account with several matching
                // documents from being added twice.
                links.accounts.push_back(account);
                break;
            }
    return links;
}

QString EntityLinks::detail(const CalendarEvent& event) {
    QStringList parts{QString::fromStdString(event.kindTitle())};
    const QString day = entityDayText(event.dueDate);
    // When entityDayText gives nothing for the due date, its stored text is shown instead.
    parts << (day.isEmpty() ? QString::fromStdString(event.dueDate) : day);
    if (event.cents)
        parts << QString::fromStdString(HomeCurrency::currencyText(*event.cents, HomeCurrency::cachedCode()));
    // A string_view need not end in a null character, so the length goes along with the pointer.
    const std::string_view raw = rawValue(event.status());
    QString status = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    if (!status.isEmpty()) status[0] = status[0].toUpper();
    parts << status;
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Inside this body first and open mean the parameters, and open has already been moved into the
// member, so it must not be called here.
EntityDocumentRow::EntityDocumentRow(const QString& title, const QString& detail, bool first,
                                     std::function<void()> open, QWidget* parent)
    : QWidget(parent), first(first), open(std::move(open)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title + QStringLiteral(", ") + detail);
    setAccessibleDescription(QStringLiteral("Opens the document"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(2);
    auto* name = new ToneLabel(
        title, appLabelFont(), [] { return Theme::accent(); }, this);
    name->setObjectName(QStringLiteral("entityRow.title"));
    auto* line = new ToneLabel(
        detail, appCaptionFont(), [] { return Theme::mutedForeground(); }, this);
    line->setObjectName(QStringLiteral("entityRow.detail"));
    for (QLabel* label : {static_cast<QLabel*>(name), static_cast<QLabel*>(line)}) {
        // Mouse events pass through the labels, so the row itself gets the release wherever the
        // pointer is.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setTextFormat(Qt::PlainText);
        column->addWidget(label);
    }
}

void EntityDocumentRow::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the row does nothing, so dragging off it cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && open) open();
}

void EntityDocumentRow::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && open)
        return open();
    // Other keys, or any key when there is no callback, go to the base class, which lets the
    // parent have them.
    QWidget::keyPressEvent(event);
}

void EntityDocumentRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!first) painter.fillRect(QRect(0, 0, width(), 1), Theme::border());
    if (hasFocus()) {
        painter.setPen(QPen(Theme::accent(), 2));
        // The 2-pixel pen straddles its path: inset by 2 at the top it covers y 1 to 3 and leaves
        // the separator at y 0 visible.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 2, -1, -2), 4, 4);
    }
}

EntityEventsList::EntityEventsList(const std::vector<CalendarEvent>& events, std::function<void(std::int64_t)> open,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("entityEvents"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bool first = true;
    for (const CalendarEvent& event : events) {
        auto* row = new EntityDocumentRow(
            QString::fromStdString(event.title), EntityLinks::detail(event), first,
            [open, id = event.id] {
                if (open) open(id);
            },
            this);
        row->setObjectName(QString::fromStdString(event.key()));
        column->addWidget(row);
        first = false;
    }
}

EntityAccountsList::EntityAccountsList(const EntityLinks& links, std::function<void(std::int64_t)> open,
                                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("entityAccounts"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Read once, so that all rows judge their open events against the same moment.
    const auto now = CalendarClock::now();
    for (const CalendarAccount& account : links.accounts) {
        auto* row = new CalendarAccountRow(account, account.openEvents(links.events, now), open, {}, this);
        row->setObjectName(QString::fromStdString(account.id));
        column->addWidget(row);
    }
}

} // namespace qor

#include "moc_EntityLinks.cpp"
