#pragma once

#include "appcore/ShellPage.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace qor {

class ShellModel;

// The filter with which another page opens the transactions register.
struct TransactionsOpening {
    QString status = QStringLiteral("All"); // "All" or "Needs Review"
    QString search;
    QString start; // the register's date field text; empty for no bound
    QString end;
    bool operator==(const TransactionsOpening&) const = default;

    // The one hand-off slot of the process, in memory only.
    static TransactionsOpening& pending();
    // The pending value, which goes back to its defaults: the register created next takes it once.
    static TransactionsOpening take();
};

// What the accounting area hands every page inside it: the way to switch the area's section.
// Pages find it through the widgets that hold them; outside the area there is none.
class LedgerContext : public QObject {
    Q_OBJECT
public:
    LedgerContext(ShellModel* model, QObject* parent = nullptr);
    AccountingTab tab() const;
    void setTab(AccountingTab tab);

    // Makes the context that of everything inside holder.
    void attach(QWidget* holder);
    // The context of the nearest area around the widget; none outside any.
    static LedgerContext* of(const QWidget* widget);

private:
    QPointer<ShellModel> model;
};

} // namespace qor
