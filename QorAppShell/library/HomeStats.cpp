/*
 * Shows a row of three cards with counts taken from the import queue model. Each change of the
 * model's counts or rows leads to follow, which computes the figures afresh and rebuilds the cards
 * if they differ from those on show. The computation takes the model and the day as arguments and
 * touches no widget.
 */
#include "library/HomeStats.h"

#include "library/ImportQueueModel.h"
#include "controls/StatCard.h"

#include <QHBoxLayout>

namespace qor {

HomeStats::HomeStats(ImportQueueModel* m, QWidget* parent) : QWidget(parent), model(m), row(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("home.stats"));
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    connect(model, &ImportQueueModel::countsChanged, this, &HomeStats::follow);
    connect(model, &ImportQueueModel::rowsChanged, this, &HomeStats::follow);
    follow();
}

HomeStats::Figures HomeStats::figures(const ImportQueueModel& model, const QDate& today) {
    Figures f;
    // Every document the list shows, read or still waiting for it.
    f.documents = model.counts().total();
    f.waiting = model.counts().failed;
    // The day itself plus six makes seven days, both ends included: on March 10 a bill due on the
    // 16th counts, while one due on the 17th or the 9th does not.
    const QDate end = today.addDays(6);
    for (const LibraryRow& row : model.rows()) {
        if (row.status != ImportStatus::saved || !row.dueDate) continue;
        // Due dates are stored as text and may not name a day; those parse as invalid and are left
        // out.
        const QDate due = QDate::fromString(QString::fromStdString(*row.dueDate), Qt::ISODate);
        if (due.isValid() && due >= today && due <= end) ++f.dueThisWeek;
    }
    return f;
}

void HomeStats::follow() {
    const Figures fresh = figures(*model, QDate::currentDate());
    // The built flag forces the first pass, whose figures could equal the initial ones and would
    // then leave the row empty.
    if (built && fresh == current) return;
    built = true;
    current = fresh;
    // Removing an item from the layout deletes neither it nor its card, so both are deleted here;
    // otherwise old cards would stay beside the new ones.
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QLocale locale;
    row->addWidget(new StatCard(QStringLiteral("Documents"), locale.toString(current.documents),
                                QStringLiteral("in your library"), QStringLiteral("doc.text"), this));
    row->addWidget(new StatCard(QStringLiteral("Due this week"), locale.toString(current.dueThisWeek),
                                QStringLiteral("bills and deadlines"), QStringLiteral("calendar"), this));
    row->addWidget(new StatCard(QStringLiteral("Waiting"), locale.toString(current.waiting),
                                QStringLiteral("for your review"), QStringLiteral("tray"), this));
}

} // namespace qor
