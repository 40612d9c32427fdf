#pragma once

// The lines over the import queue model: the home page's import line with its Pause and Resume,
// the message line that shows the model's one-line import message, and the notice of missing
// model files.

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace qor {

class Banner;
class ImportQueueModel;
struct ReadingProgress;
struct ReadingStep;

// "Reading document 3 of 5 · page 2 of 7", "Paused · 2 of 5 read", …
QString homeImportText(const ImportQueueModel& model);
// What is being done to one document now, in the same words wherever it is shown: "Reading…",
// "Reading pages: 3 of 12", "Writing summary", "Building card".
QString readingStepText(const ReadingStep& step);
QString readingStepText(const ReadingProgress& progress);

class HomeImportLine : public QWidget {
    Q_OBJECT
public:
    HomeImportLine(ImportQueueModel* model, std::function<void()> show, QWidget* parent = nullptr);
    QPushButton* button() const { return action; }

private:
    void follow();
    void press();

    ImportQueueModel* model;
    QStackedWidget* mark;
    QLabel* pausedMark;
    QLabel* waitingMark;
    QLabel* status;
    QPushButton* action;
};

class ImportMessageLine : public QWidget {
    Q_OBJECT
public:
    explicit ImportMessageLine(ImportQueueModel* model, QWidget* parent = nullptr);
    Banner* banner() const { return errorBanner; }
    QLabel* text() const { return plain; }

private:
    void follow();

    ImportQueueModel* model;
    Banner* errorBanner;
    QLabel* plain;
    QPushButton* plainDismiss;
};

} // namespace qor
