#pragma once

// Two reports over the register's transactions: one calendar year at tax time (the year's tax
// documents, its spending by category and by payee) and all-time spending by payee, one column per
// year. Both print and write their own CSV file.

#include "helpers/PaperReport.h"
#include <ledgerreports/LedgerReportGrid.h>

#include <ledgerreports/LedgerProfitLoss.h>
#include <people/EntityName.h>
#include <store/documents/LibraryRow.h>
#include <ledger/LedgerTransaction.h>

#include <QList>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <set>
#include <vector>

class QLabel;

namespace qor {

class LedgerReportTable;
class LoadedView;
class PopupSelect;

// One calendar year's figures.
struct LedgerTaxYear {
    int year = 0;
    std::vector<LibraryRow> documents; // the year's tax documents in display order
    LedgerProfitLoss spending;         // only its expense lines are shown and written
    LedgerReportGrid payees;           // one "Total" column

    // Throws "The amounts are too large." rather than wrap a sum.
    LedgerTaxYear(const std::vector<LibraryRow>& rows, const std::vector<LedgerTransaction>& transactions, int year,
                  const EntityResolver& resolver);

    // The year a title names (a four-digit word from 1900 to 2099); else the date's year, less one
    // for a statement without due date dated January to April, which reports the year before.
    static std::optional<int> taxYear(const LibraryRow& row);
    // Newest first: the years of tax documents and of transactions, and always last year.
    static std::vector<int> availableYears(const std::vector<LibraryRow>& rows,
                                           const std::vector<LedgerTransaction>& transactions, int currentYear);
    // Undated first, then by date, then by id.
    static bool dateOrder(const LibraryRow& a, const LibraryRow& b);
    // The library's documents the report may list: read, not a possible copy, in the home currency.
    static std::vector<LibraryRow> reportable(std::vector<LibraryRow> rows);

    // The expense lines as a one-column grid headed by the year.
    LedgerReportGrid categoryGrid() const;
    QString fileName() const;
    static QStringList csvHeader();
    // Documents, then each spending grid's rows with its total; amounts as plain texts.
    QList<QStringList> csvRows() const;
};

// The tax year report: a year picker, printing, the CSV file and the three sections. It reads the
// library's documents and name groups on the task layer, again after every library change; the
// transactions are its host's. The year's figures are worked out on the compute pool whenever the
// year, the rows or what was read change; the sections show them once they come.
class LedgerTaxYearReport : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t)>;
    using Rows = std::shared_ptr<const std::vector<LedgerTransaction>>;
    LedgerTaxYearReport(std::vector<LedgerTransaction> all, Open open, QWidget* parent = nullptr);
    LedgerTaxYearReport(Rows all, Open open, QWidget* parent = nullptr);

    void setTransactions(std::vector<LedgerTransaction> all);
    void setTransactions(Rows all);
    int year() const { return chosenYear; }
    void setYear(int year);
    // The figures on screen; none while loading, failed, or when they could not be computed.
    const std::optional<LedgerTaxYear>& figures() const { return shown; }
    LoadedView* loadedView() const { return view; }
    // What the print button prints: the three sections.
    static PaperReport paper(const LedgerTaxYear& figures);
    void exportCSV(const LedgerTaxYear& figures);

signals:
    // What was read and its figures are on screen, or the failure is.
    void loadFinished();

private:
    struct Source {
        std::vector<LibraryRow> rows;
        EntityResolver resolver;
    };
    struct Figured {
        LedgerTaxYear figures;
        std::vector<int> years;
    };
    void load();
    void figure();
    void display(const Figured& figured);
    QWidget* header(const LedgerTaxYear& figures, const std::vector<int>& years, QWidget* parent);
    QWidget* sectionsOf(const LedgerTaxYear& figures, QWidget* parent);
    QWidget* documentsSection(const LedgerTaxYear& figures, QWidget* parent);
    QWidget* spendingSection(const QString& title, const LedgerReportGrid& grid, int year, QWidget* parent);

    Rows all;
    Open open;
    int chosenYear;
    std::shared_ptr<const Source> source;
    std::optional<LedgerTaxYear> shown;
    QObject* figuring; // the owner of the figures' tickets, apart from the reads'
    LoadedView* view;
};

// All-time spending by payee, one column per year with money in it, from the host's transactions;
// payee names are grouped by the library's name groups once they are read. The grid is worked out on
// the compute pool whenever the rows or the groups change; the table shows it once it comes.
class LedgerPayeeReport : public QWidget {
    Q_OBJECT
public:
    using Rows = std::shared_ptr<const std::vector<LedgerTransaction>>;
    explicit LedgerPayeeReport(std::vector<LedgerTransaction> all, QWidget* parent = nullptr);
    explicit LedgerPayeeReport(Rows all, QWidget* parent = nullptr);

    void setTransactions(std::vector<LedgerTransaction> all);
    void setTransactions(Rows all);
    // The grid on screen is the one of the rows and groups as they are.
    bool settled() const { return !working; }
    // Payees by year from "0000-01-01" to "9999-12-31", revenue and expense.
    static LedgerReportChoices allTimeSpec();
    // Throws "The amounts are too large." rather than wrap a sum.
    LedgerReportGrid grid() const;
    const std::optional<LedgerReportGrid>& shownGrid() const { return shown; }
    LedgerReportTable* screenTable() const { return table; }
    static QStringList csvHeader(const LedgerReportGrid& grid);
    void exportCSV();
    // What the print button prints: the grid on screen.
    PaperReport paper() const;

signals:
    // The library's name groups were read and the grid grouped by them is on screen.
    void resolverRead();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void readResolver();
    void display();

    Rows all;
    EntityResolver resolver;
    // The documents of the bills marked paid, read with the resolver.
    std::set<std::int64_t> paidBills;
    std::optional<LedgerReportGrid> shown;
    QObject* grids;
    bool working = false;
    bool groupsPending = false;
    LedgerReportTable* table;
    QLabel* failure;
};

} // namespace qor
