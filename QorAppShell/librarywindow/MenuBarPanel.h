#pragma once

// The tray panel: reading progress and the library's counts outside the main window, with Open,
// Import Documents…, Lock and Quit, usable with the pointer or the keyboard alone. It follows the
// import queue model of the library window, which refreshes the counts every second while
// documents wait or are read and every ten seconds otherwise.

#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace qor {

class ImportQueueModel;
class QorProgressBar;

class MenuBarPanel : public QWidget {
    Q_OBJECT
public:
    enum Row { open, importDocuments, lock, quit };
    struct Actions {
        std::function<void()> open;
        std::function<void()> importDocuments;
        std::function<void()> review;
        std::function<void()> lock;
        std::function<void()> quit;
        // Actions that post the application's requests to the library window.
        static Actions application();
    };

    explicit MenuBarPanel(Actions actions, QWidget* parent = nullptr);

    // "3 waiting · 1 reading · 12 saved", or "No documents yet".
    static QString statusLine(qint64 queued, qint64 reading, qint64 saved, qint64 failed);
    // The batch counts while documents wait or are read, else the library's totals; none while
    // no library is open.
    static std::optional<ImportCounts> currentCounts(const ImportQueueModel* model);
    bool unlocked() const;
    std::optional<int> keyed() const { return keyedRow; }
    void moveKeyed(int step);
    bool activateKeyed();
    QLabel* status() const { return statusText; }
    QPushButton* review() const { return reviewButton; }
    QPushButton* row(Row row) const { return rows[row]; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void restyle();
    void watchModel();
    void run(int row);
    std::vector<int> shownRows() const;

    Actions actions;
    QPointer<ImportQueueModel> watched;
    QWidget* unlockedBlock;
    QLabel* busyText;
    QorProgressBar* progress;
    QLabel* statusText;
    QPushButton* reviewButton;
    QLabel* lockedText;
    QPushButton* rows[4];
    std::optional<int> keyedRow;
};

} // namespace qor
