#pragma once

// The Sites tab: the opener, "Your sites" with "Add a Site" and the add-site card, the rows of the
// listed sites and approved hosts with Run and Remove, and what the feature keeps. The rows are
// read again (approved hosts and recipes, on the library lane) whenever the sites or the page's
// browsing count change, and after every removal.

#include "fetchpage/TriggersSiteRow.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

class QPushButton;
class QVBoxLayout;

namespace qor {

class AppTasks;
class TriggersCreateCard;
class TriggersEmptyCard;
class TriggersInboxList;
class TriggersOpener;

class TriggersSitesTab : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> changed;
        std::function<void(const QUrl&)> open;
        std::function<void(const TriggerSite&)> run;
        std::function<void(const QString&)> draftChanged;
    };

    TriggersSitesTab(AppTasks& tasks, Hooks hooks, QWidget* parent = nullptr);

    static const QString& keptText();
    // The page's sites and browsing count; the rows are read again when either changed.
    void setSites(const std::vector<TriggerSite>& sites, int version);
    void setDraft(const QString& draft);
    void startAdding();
    void runRow(const TriggersSiteRow& row);
    void askToRemove(const TriggersSiteRow& row);
    void remove(const TriggersSiteRow& row);

    const std::vector<TriggersSiteRow>& rows() const { return rows_; }
    TriggersOpener* opener() const { return opener_; }
    TriggersCreateCard* createCard() const { return card_; }
    TriggersInboxList* list() const { return list_; }
    TriggersEmptyCard* emptyCard() const { return empty_; }
    QLabel* problem() const { return problem_; }
    QPushButton* addButton() const { return add_; }
    QMessageBox* confirmation() const { return asking_; }

signals:
    // The rows were built again.
    void rowsShown();

private:
    void readRows(std::vector<TriggerSite> sites);
    void showRows();
    void showCard();

    AppTasks& tasks;
    Hooks hooks;
    QObject reads;
    QObject removals;
    std::vector<TriggerSite> sites_;
    int version_ = -1;
    bool read_ = false;
    QString draft_;
    bool adding_ = false;
    std::vector<TriggersSiteRow> rows_;
    TriggersOpener* opener_;
    QPushButton* add_;
    QVBoxLayout* cardSlot;
    TriggersCreateCard* card_ = nullptr;
    // What had the focus when the card was asked for, which has it back when the card goes.
    QPointer<QWidget> focusBefore_;
    QLabel* problem_;
    TriggersInboxList* list_;
    TriggersEmptyCard* empty_;
    QPointer<QMessageBox> asking_;
};

} // namespace qor
