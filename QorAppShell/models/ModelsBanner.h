#pragma once

// What the AI model files need, told in one strip of the library window: the download's progress,
// the missing models with the button that asks to download them, a running check, damaged files
// with their repair, a failed check, or a model that couldn't start. Every button starts one
// operation of ModelsModel; the strip follows the model.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class QLabel;

class QLayout;

namespace qor {

class ModelsModel;

// Takes every item out of the layout; its widgets go once the event loop is back.
void clearLayout(QLayout* layout);
class QorProgressBar;
class StatusStrip;

// The download's symbol, sentence and bar.
class ModelsDownloadProgress : public QWidget {
    Q_OBJECT
public:
    explicit ModelsDownloadProgress(ModelsModel& models, QWidget* parent = nullptr);
    // "Downloading the AI models… 50%, 15 GB of 30 GB" as the model stands.
    static QString text(const ModelsModel& models);

private:
    void follow();

    ModelsModel& models;
    QLabel* line;
    QorProgressBar* bar;
};

// The row of a running download or check, damaged files or a failed check; empty otherwise.
class ModelsCheckStatus : public QWidget {
    Q_OBJECT
public:
    explicit ModelsCheckStatus(ModelsModel& models, QWidget* parent = nullptr);

private:
    enum class Kind { nothing, progress, checking, damaged, problem };
    Kind kindNow() const;
    void follow();

    ModelsModel& models;
    QHBoxLayout* row;
    Kind shown = Kind::nothing;
    QString shownText;
};

class ModelsBanner : public QWidget {
    Q_OBJECT
public:
    ModelsBanner(ModelsModel& models, QWidget* parent = nullptr);
    // Whether the missing-models sentence names the files and their folder; elsewhere its tooltip does.
    void setNamingFiles(bool on);

private:
    enum class Kind { nothing, startFailure, progress, missing, check };
    Kind kindNow() const;
    bool downloadProblem() const;
    void follow();
    void build(Kind kind);
    // The working strip has come on screen: a download agreed to earlier goes on, and the files
    // are checked unless they were.
    void startWork();
    void askToDownload();
    QString missingSentence() const;
    // The missing line: its lead in bold, then the sentence.
    QString missingMarkup() const;

    ModelsModel& models;
    QVBoxLayout* column;
    StatusStrip* strip = nullptr;
    Kind shown = Kind::nothing;
    bool built = false;
    bool shownProblemTint = false;
    QString shownMissingText;
    bool namingFiles = false;
    std::optional<QString> lastProblem;
    // The missing-models sentence; its tooltip names the files and the folder.
    QPointer<QLabel> missingLine;
};

} // namespace qor
