#pragma once

// The web agent's browser window on one session: a toolbar (back, forward, stop or reload, the
// address, a recording badge and "Done"), the page, and a side column with the session's steps.
// The page is the browser's own window, placed into this one where the display lets it (X11),
// wherever a window manager put it first; closing the window closes the session.

#include "controls/PageAction.h"
#include "records/AgentRecipe.h"

#include <bank/BankCSVMapping.h>

#include <QAbstractNativeEventFilter>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace qor {

class AgentRunPanel;
class AgentSession;
class BankImportSheet;
class SessionAgent;

class AgentBrowserView : public QWidget {
    Q_OBJECT

public:
    // With an agent, the side column holds its run panel and the window starts its recipe.
    explicit AgentBrowserView(AgentSession& session, SessionAgent* agent = nullptr, QWidget* parent = nullptr);
    ~AgentBrowserView() override;

    // The window of a session its opener made, shown as a window of its own over the opener's
    // window, with the agent at work in the session: it holds both and closes them as it goes.
    static AgentBrowserView* present(std::unique_ptr<AgentSession> session, QWidget* opener);

    // "Done": closes at once unless a run or a recording is under way, which asks first.
    void requestClose();
    void submitAddress();

    // What the window offers the menus while it is in front.
    PageActionSet pageActions();
    double zoom() const { return zoom_; }
    // Find in page: shows the find bar with its field focused.
    void showFind();
    // The next (1) or previous (-1) match of the last search; shows the bar first when it is hidden.
    void findAgain(int step);
    void setZoom(double factor);
    AgentRunPanel* runPanel() const { return panel_; }
    AgentSession& session() const { return session_; }
    SessionAgent* agent() const { return agent_; }
    // The bank import sheet while a downloaded bank file waits in it.
    BankImportSheet* importSheet() const;
    // Logs the import and remembers its account and mapping in the site's recipe.
    void csvImported(const QString& message, std::int64_t account, const BankCSVMapping& mapping);

    // How a busy close is confirmed; true closes. Default: a question.
    std::function<bool(const QString& title, const QString& message, const QString& button)> confirmClose;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void announceLastStep();
    void embedPage();
    void startRecipeOnOpen();
    void showBankImport();
    void withSiteRecipe(std::function<void(std::optional<AgentRecipe>)> then);
    QWidget* makeFindBar();
    void find(int step);
    void closeFind();

    AgentSession& session_;
    SessionAgent* agent_ = nullptr;
    // What present() hands over; the agent goes before its session.
    std::unique_ptr<AgentSession> ownSession_;
    std::unique_ptr<SessionAgent> ownAgent_;
    AgentRunPanel* panel_ = nullptr;
    QPointer<QDialog> sheet_;
    std::optional<std::pair<std::string, std::string>> sheetFile_;
    double zoom_ = 1;
    bool opened_ = false;
    bool invalid_ = false;
    bool done_ = false;
    std::size_t shownSteps_ = 0;
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
    QToolButton* reload_ = nullptr;
    QToolButton* stop_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLabel* recording_ = nullptr;
    QLabel* hint_ = nullptr;
    QStackedWidget* page_ = nullptr;
    QWidget* pageHost_ = nullptr;
    QVBoxLayout* pageLayout_ = nullptr;
    QLabel* failureText_ = nullptr;
    QListWidget* steps_ = nullptr;
    QWidget* findBar_ = nullptr;
    QLineEdit* findField_ = nullptr;
    QLabel* findCount_ = nullptr;
    QToolButton* findPrevious_ = nullptr;
    QToolButton* findNext_ = nullptr;
    // Answers to an older search, or to one made before the bar closed, are dropped.
    int findTicket_ = 0;
    QTimer embedding_;
    QElapsedTimer embeddingFor_;
    // Keeps the browser's window to the page area once it is in it.
    std::unique_ptr<QAbstractNativeEventFilter> pageFit_;
};

} // namespace qor
