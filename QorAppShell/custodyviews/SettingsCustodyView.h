#pragma once

// The settings window's custody tab: what the library's history is, a check of all of it (when the
// tab is shown and on request) and an export of it as a folder someone else can check without the
// app. It reads the history and asks the store to export it; it writes nothing else.

#include <custody/Custody.h>

#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

class QLabel;
namespace qor {
class ToneLabel;
}
class QPushButton;
class QVBoxLayout;

namespace qor {

class SettingsCustodyView : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, loaded, failed };
    struct Report {
        std::optional<QString> problem;
        std::int64_t events = 0;
        std::optional<CustodyHead> head;
    };

    explicit SettingsCustodyView(QWidget* parent = nullptr);

    // Whether the open library's store is there (unlocked); checks again when it comes back.
    void storeChanged();
    void verify();
    // Asks for a folder, then exports into it.
    void exportHistory();
    void exportTo(const std::filesystem::path& folder);

    bool hasStore() const { return present; }
    State state() const { return current; }
    bool verifying() const { return checking; }
    const std::optional<Report>& report() const { return shown; }
    const std::optional<QString>& exported() const { return exportLine; }
    QFileDialog* exportPanel() const { return panel; }
    // Shows an exported folder to the person; the desktop's file manager unless replaced.
    std::function<void(const QString& folder)> revealFolder;

signals:
    void verified();
    void exportFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    QWidget* summary(const Report& report);

    bool present = false;
    State current = State::loading;
    bool checking = false;
    bool shownOnce = false;
    std::optional<Report> shown;
    QString failure;
    std::optional<QString> exportLine;
    QPushButton* exportButton;
    QPushButton* checkButton;
    QVBoxLayout* resultArea;
    ToneLabel* exportText;
    QPointer<QFileDialog> panel;
    QObject checks;
};

} // namespace qor
