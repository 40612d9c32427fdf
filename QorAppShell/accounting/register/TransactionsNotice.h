#pragma once

// What the register last did to rows in one go, told in one line above its table with at most one
// follow-up: undo the change, review what still needs a category, or see the reports.

#include <money/TransactionCategory.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

namespace qor {

class Banner;

struct TransactionsNotice {
    // reading: a bank file being read, which Cancel drops.
    enum class Next { none, undo, review, reports, reading };
    QString text;
    Next next = Next::none;
    std::vector<CategoryChoice> choices; // the categories Undo puts back
    bool operator==(const TransactionsNotice&) const = default;

    struct Actions {
        std::function<void()> review;
        std::function<void()> undo;
        std::function<void()> dismiss;
    };
    // The buttons' captions in order: "Review" only while some loaded row needs review; a read
    // offers "Cancel" in place of "Dismiss".
    QStringList captions(bool someNeedReview) const;
    // The info banner with those buttons; "See Reports" switches the accounting area itself.
    Banner* banner(bool someNeedReview, const Actions& actions, QWidget* parent) const;
};

} // namespace qor
