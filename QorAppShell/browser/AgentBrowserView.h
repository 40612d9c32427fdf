#pragma once

// The web agent's browser window on one session: a toolbar (back, forward, stop or reload, the
// address, a recording badge and "Done"), the page, and a side column with the session's steps.
// The page is the browser's own window, placed into this one where the display lets it (X11);
// closing the window closes the session.

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace qor {

class AgentSession;

class AgentBrowserView : public QWidget {
    Q_OBJECT

public:
    explicit AgentBrowserView(AgentSession& session, QWidget* parent = nullptr);
    ~AgentBrowserView() override;

    // "Done": closes at once unless a run or a recording is under way, which asks first.
    void requestClose();
    void submitAddress();

    // How a busy close is confirmed; true closes. Default: a question.
    std::function<bool(const QString& title, const QString& message, const QString& button)> confirmClose;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void announceLastStep();
    void embedPage();

    AgentSession& session_;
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
    QTimer embedding_;
    int embedTries_ = 0;
};

} // namespace qor
