#pragma once

// The category profit and loss as a card: revenue and expense lines under their section totals and
// the net income; a line opens into the transactions behind it, one line at a time.

#include "controls/QorCard.h"
#include "helpers/PaperReport.h"

#include <ledgerreports/LedgerProfitLoss.h>

#include <QAbstractButton>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <optional>

class QVBoxLayout;

#include <memory>

namespace qor {

class ProfitLossLine;

class LedgerProfitLossCard : public QorCard {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t)>;
    // An open line's rows, each read when it is first drawn: a line of any length opens at once.
    struct LineRows {
        std::size_t count = 0;
        std::function<LedgerTransaction(std::size_t)> at;
    };
    // A line's rows when it opens, for a statement whose lines keep only their rows' places.
    using RowsOf = std::function<LineRows(const LedgerProfitLoss::Line&)>;
    // span follows "Profit & Loss: " in the title; open opens a document by its identifier.
    LedgerProfitLossCard(LedgerProfitLoss report, const QString& span, Open open, QWidget* parent = nullptr);
    // A statement shared with its host, which a million rows make too large to copy.
    LedgerProfitLossCard(std::shared_ptr<const LedgerProfitLoss> report, const QString& span, Open open,
                         QWidget* parent = nullptr, RowsOf rowsOf = {});

    // The statement as it is printed: the sections and their lines, without the transactions.
    static PaperReport paper(const LedgerProfitLoss& report, const QString& span);
    // "Revenue/" or "Expenses/" and the line's name.
    static QString lineKey(bool expenses, const std::string& name);
    const std::optional<QString>& expanded() const { return openKey; }
    // Opens the line, closing any other; closes it when it is the open one.
    void toggle(const QString& key);
    ProfitLossLine* line(const QString& key) const;
    const LedgerProfitLoss& report() const { return *statement; }

private:
    std::shared_ptr<const LedgerProfitLoss> statement;
    Open open;
    RowsOf rowsOf;
    std::optional<QString> openKey;
    QList<ProfitLossLine*> lines;
};

// The press target of one line: chevron, name and amount, with a fill under the pointer.
class ProfitLossLineButton : public QAbstractButton {
    Q_OBJECT
public:
    ProfitLossLineButton(QString name, std::int64_t cents, QWidget* parent = nullptr);
    void setOpen(bool open);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString name;
    std::int64_t cents;
    bool shown = false;
};

// The transactions of an open line: an action to open the document or the register, the day, the
// payee, the document and the amount, one row each. Only the rows in view are read and drawn; a
// long line scrolls within a few rows' height. From the keyboard the list shows its current row.
class ProfitLossRows : public QTableView {
    Q_OBJECT
public:
    ProfitLossRows(LedgerProfitLossCard::LineRows rows, bool expenses, LedgerProfitLossCard::Open open,
                   QWidget* parent = nullptr);
    static constexpr int shownRows = 12; // beyond these the rows scroll
    // What the row's action does: open its document, or show it in the register.
    void activate(int row);
    // The amount a row shows: on an expense line a credit counts against the line.
    static std::int64_t shownCents(const LedgerTransaction& transaction, bool expenses);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Return, Enter and Space do the current row's action; the arrows, page keys, Home and End move
    // through the rows.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOutColumns();
    LedgerProfitLossCard::LineRows source;
    LedgerProfitLossCard::Open open;
};

class ProfitLossLine : public QWidget {
    Q_OBJECT
public:
    ProfitLossLine(const LedgerProfitLoss::Line& line, bool expenses, bool expanded, LedgerProfitLossCard::Open open,
                   std::function<void()> toggle, QWidget* parent = nullptr, LedgerProfitLossCard::RowsOf rowsOf = {});
    void setExpanded(bool expanded);
    bool expanded() const { return rows != nullptr; }
    ProfitLossLineButton* button() const { return press; }
    ProfitLossRows* transactionRows() const { return rows; }

private:
    const LedgerProfitLoss::Line& line;
    bool expenses;
    LedgerProfitLossCard::Open open;
    LedgerProfitLossCard::RowsOf rowsOf;
    ProfitLossLineButton* press;
    QWidget* panel = nullptr;
    ProfitLossRows* rows = nullptr;
    QVBoxLayout* column;
};

} // namespace qor
