#pragma once

// The Import page's card about reading: the stage, the counts and bar of the batch, Pause or
// Resume, Cancel the Rest and Go to Documents, the stop confirmation, the note on locking, the
// documents being read, those that couldn't be read and those saved with gaps. The buttons come
// before the rows, which come and go, so that they stay where they are. Everything comes from the
// import queue model and every action is one of its operations. Present while documents wait or
// are read, while some failed, or while some were saved with gaps.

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
        std::function<void(std::int64_t)> open;
    };
    ReadingProgressCard(ImportQueueModel* model, Actions actions, QWidget* parent = nullptr);

    // Documents wait or are read, some failed, or some were saved with gaps.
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
    void fillGaps();
    QVBoxLayout* listSection(const QString& head, QWidget*& section, QVBoxLayout*& rows, QLabel*& note);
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
    QWidget* gapSection;
    QVBoxLayout* gapRows;
    QLabel* gapNote;
    Banner* stopBanner;
    QPushButton* keepReading;
    QPushButton* pauseButton;
    QPushButton* cancelButton;
    std::vector<ReadingProgress> shownReading;
    std::vector<ImportFailure> shownFailures;
    std::vector<FlaggedDocument> shownGaps;
    bool shownGapsMore = false;
};

} // namespace qor
