#pragma once

#include "controls/QorCard.h"
#include "appcore/ShellPage.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPainter;
class QVBoxLayout;

namespace qor {

// A thin rounded progress bar: the filled share in a tint over the muted track.
class LedgerBar : public QWidget {
    Q_OBJECT
public:
    LedgerBar(double fraction, std::function<QColor()> tint, std::optional<QString> label = std::nullopt,
              QWidget* parent = nullptr);
    double fraction() const { return filled; }
    QSize sizeHint() const override { return {200, 8}; }
    // The bar drawn into a rectangle, for tables that draw their cells themselves.
    static void paint(QPainter& painter, const QRectF& rect, double fraction, const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double filled;
    std::function<QColor()> tint;
};

// The "Getting Started" card: the set-up steps that apply in the current mode, how many are done,
// and a bar; gone once every step that applies is done. The mode and whether a report has run are
// read live from the settings.
class LedgerChecklist : public QorCard {
    Q_OBJECT
public:
    struct Step {
        QString title;
        bool done = false;
        AccountingTab tab = AccountingTab::dashboard;
    };
    LedgerChecklist(bool hasAccounts, bool hasTransactions, bool hasCategorized, QWidget* parent = nullptr);
    // The steps that apply in the mode, in order.
    static QList<Step> steps(bool hasAccounts, bool hasTransactions, bool hasCategorized, bool ranReport, bool simple);
    QString progressText() const;

private:
    void rebuild();
    bool accounts;
    bool transactions;
    bool categorized;
    QWidget* body = nullptr;
};

} // namespace qor
