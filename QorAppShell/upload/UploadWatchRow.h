#pragma once

// The Import page's row for the watched folder: which folder is watched, with Change… and Stop
// Watching, or Watch a Folder… when there is none; a problem takes the place of the line.

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace qor {

class UploadWatchRow : public QWidget {
    Q_OBJECT
public:
    explicit UploadWatchRow(QWidget* parent = nullptr);
    // Reads the stored folder again (off the GUI thread).
    void reload();
    // Makes folder the watched one, as the chooser does once a folder is picked.
    void choose(const QString& folder);
    void stopWatching();
    QLabel* line() const { return text; }
    QPushButton* watchButton() const { return watch; }
    QPushButton* stopButton() const { return stop; }
    bool loaded() const { return isLoaded; }

signals:
    void reloaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void show(const std::optional<QString>& path, bool reachable);
    void ask();

    QLabel* text;
    QPushButton* watch;
    QPushButton* change;
    QPushButton* stop;
    std::optional<QString> path;
    std::optional<QString> problem;
    bool isLoaded = false;
};

} // namespace qor
