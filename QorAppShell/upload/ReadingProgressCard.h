#pragma once

// The Import page's card about reading: the stage, the counts and bar of the batch, Pause or
// Resume, Cancel the Rest and Go to Documents, the stop confirmation, the note on locking, the
// documents being read and those that couldn't be read. The buttons come before the rows, which
// come and go, so that they stay where they are. Everything comes from the import queue model and
// every action is one of its operations. Present while documents wait or are read, or while some
// failed.

#include "library/ImportQueueModel.h"
#include "controls/QorCard.h"
#include <store/documents/DocumentStore.h>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace qor {

class Banner;
class QorProgressBar;

struct ReadingStage {
    bool cancelling = false;
    bool pausing = false;
    bool busy = false;
    ImportQueueModel::ReadingState state = ImportQueueModel::ReadingState::running;
};
QString readingStageText(const ReadingStage& stage);
// "2 of 3 documents · 4 of 9 pages"; the pages only once some page count is known.
QString readingProgressText(const ImportCounts& shown, std::pair<std::int64_t, std::int64_t> pages);

class ReadingProgressCard : public QorCard {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openDocuments;
        std::function<void()> openSettings;
    };
    ReadingProgressCard(ImportQueueModel* model, Actions actions, QWidget* parent = nullptr);

    // Documents wait or are read, or some failed.
    bool wanted() const;
    QLabel* stage() const { return stageLabel; }
    QLabel* progress() const { return progressLabel; }
    QorProgressBar* bar() const { return progressBar; }
    Banner* confirmation() const { return stopBanner; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();
    void fillReading();
    void fillFailures();
    void setConfirming(bool on);
    bool busy() const;

    ImportQueueModel* model;
    Actions actions;
    QLabel* stageLabel;
    QLabel* progressLabel;
    QLabel* savedLabel;
    QLabel* dotLabel;
    QLabel* failedLabel;
    QorProgressBar* progressBar;
    QWidget* lockNote;
    QWidget* readingRows;
    QWidget* failureSection;
    QVBoxLayout* failureRows;
    QLabel* failureNote;
    Banner* stopBanner;
    QPushButton* keepReading;
    QPushButton* pauseButton;
    QPushButton* cancelButton;
    std::vector<ReadingProgress> shownReading;
    std::vector<ImportFailure> shownFailures;
};

} // namespace qor
