/*
 * Keeps the page number and total, and derives from them the text shown and the state of both
 * buttons. A click goes through setPage, which refreshes the strip, scrolls the page body,
 * announces the range and only then emits pageChanged, so a listener finds the strip already up to
 * date.
 */
#include "accounting/ledgerkit/LedgerPager.h"
#include "appearance/TextHelpers.h"

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "controls/PageBody.h"
#include "appearance/QorButtonStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace qor {
namespace {

// Pages count from zero and rows from one: with 50 a page and 120 rows, page 1 gives 51 to 100 and
// page 2 is cut to 101 to 120. The products are taken in long long, as page times size can pass
// the range of int.
std::pair<long long, long long> bounds(int page, int size, int total) {
    const long long first = static_cast<long long>(page) * size + 1;
    const long long last = std::min<long long>(total, static_cast<long long>(page + 1) * size);
    return {first, last};
}

} // namespace

LedgerPager::LedgerPager(int s, int t, QWidget* parent) : QWidget(parent), size(s), total(t) {
    setObjectName(QStringLiteral("ledgerPager"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    range = makeLabel(QString(), "muted", this);
    range->setFont(appBodyFont());
    row->addWidget(range);
    row->addStretch(1);
    previous = makeButton(QStringLiteral("Previous"), ButtonVariant::outline, true, this);
    next = makeButton(QStringLiteral("Next"), ButtonVariant::outline, true, this);
    row->addWidget(previous);
    row->addWidget(next);
    connect(previous, &QPushButton::clicked, this, [this] { setPage(current - 1); });
    connect(next, &QPushButton::clicked, this, [this] { setPage(current + 1); });
    refresh();
}

QString LedgerPager::rangeText(int page, int size, int total) {
    const auto [first, last] = bounds(page, size, total);
    return tr("Showing %1\u2013%2 of %3").arg(groupedNumber(first), groupedNumber(last), groupedNumber(total));
}

QString LedgerPager::spokenRange(int page, int size, int total) {
    const auto [first, last] = bounds(page, size, total);
    return QStringLiteral("Showing %1 to %2 of %3")
        .arg(groupedNumber(first), groupedNumber(last), groupedNumber(total));
}

QString LedgerPager::rangeText() const { return rangeText(current, size, total); }

void LedgerPager::setPage(int page) {
    if (page == current) return;
    current = page;
    refresh();
    PageBody::scrollPageToTop(this);
    announce(this, spokenRange(current, size, total));
    emit pageChanged(current);
}

// Leaves the page number as it is and emits nothing.
void LedgerPager::setTotal(int t) {
    total = t;
    refresh();
}

void LedgerPager::refresh() {
    range->setText(rangeText());
    previous->setEnabled(current != 0);
    // With 120 rows by 50, page 1 ends at 100 and leaves Next on; page 2 would end at 150 and
    // turns it off.
    next->setEnabled(static_cast<long long>(current + 1) * size < total);
}

} // namespace qor

#include "moc_LedgerPager.cpp"
