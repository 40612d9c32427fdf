#pragma once

// The sheet that adds library documents to the open notebook: the read documents newest first,
// narrowed by words as the person types (after a short pause), less the documents carrying a
// leave-out word, and, with the AI models, more found by meaning. Ticks survive every change of the
// search; Add hands the ticked documents to the presenter, which decides what fits. Every run is
// keyed by both fields: a replaced run's late results, by words or by meaning, are dropped.

#include "notebooks/NotebookSheets.h"

#include <search/LibrarySearch.h>
#include <store/documents/LibraryRow.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace qor {

class ImportStore;

class NotebookAddSources : public NotebookSheet {
    Q_OBJECT
public:
    struct Found {
        long long words = 0;
        long long meaning = 0;
        long long unread = 0;
        bool operator==(const Found&) const = default;
    };
    struct Given {
        std::shared_ptr<ImportStore> store;
        std::optional<LibrarySearch> search;
        std::set<std::int64_t> present;
        std::function<void(const std::vector<std::int64_t>&)> add;
        std::set<std::int64_t> fromDocuments;
        bool findingMore = false;
        QString query;
        // Opens a document from its details.
        std::function<void(std::int64_t)> open;
    };
    static constexpr int pauseMilliseconds = 300;
    static constexpr std::size_t meaningLimit = 50;

    NotebookAddSources(Given given, QWidget* parent);
    ~NotebookAddSources() override;

    QLineEdit* searchField() const { return query; }
    QLineEdit* leaveOutField() const { return leavingOut; }
    QListWidget* results() const { return list; }
    QLabel* statusLine() const { return status; }
    const std::vector<LibraryRow>& shownRows() const { return shown; }
    std::vector<std::int64_t> tickedIDs() const;
    bool running() const { return runsOut > 0 || searching; }
    void toggleAll();
    void refresh();

    static QString roomText(long long present, long long ticked);
    static QString rowSuffix(bool inNotebook, bool possibleCopy, bool closest);
    // The parts of the status line, joined with " · ".
    static QString summary(bool typed, const Found& found, long long fromDocumentsTicked, long long present,
                           long long ticked, bool searching, const std::optional<QString>& note);

private:
    struct Rows;
    void start();
    void showLoading();
    void showRows(const std::vector<std::int64_t>& ids);
    void showStatus();
    void takeSelection();
    void placeDetails(QListWidgetItem* item);
    std::set<std::int64_t> addableIDs() const;

    Given given;
    QLineEdit* query;
    QLineEdit* leavingOut;
    QLabel* status;
    QPushButton* selectAll;
    QStackedWidget* area;
    QListWidget* list;
    QLabel* emptyText;
    QToolButton* details;
    std::int64_t detailsFor = 0;
    QTimer* pause;
    QObject* readTicket;
    QObject* meaningTicket;
    std::stop_source meaningStop;

    std::vector<LibraryRow> all;
    bool allRead = false;
    std::vector<LibraryRow> shown;
    std::set<std::int64_t> checked;
    Found found;
    bool loadFailed = false;
    std::set<std::int64_t> closest;
    bool searching = false;
    std::optional<QString> note;
    int runsOut = 0;
    bool filling = false;
};

} // namespace qor
