#pragma once

// Where a person brings e-mails in by hand: the "How it works" card, the drop zone and, once the
// log holds any, the e-mails handled since the library opened with what became of each. Drops
// take ".eml" files (in any letter case) and messages dragged as message/rfc822; the zone opens a
// chooser for ".eml" files. The log's batches run as long jobs, never on the GUI thread.

#include "browser/SessionOpening.h"
#include "mailintake/IntakeEmailRow.h"

#include <mail/IntakeLog.h>

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

class QLabel;
class QListView;
class QMimeData;
class QPushButton;
class QToolButton;

namespace qor {

class IntakeDropZone;
class IntakeLogWatch;
class IntakeMailDelegate;
class IntakeMailModel;

// The e-mails a drop carries: the message/rfc822 data, then each local file whose name ends in
// ".eml" in any letter case; anything else gives nothing.
std::vector<IntakeSource> intakeSources(const QMimeData* data);

// The "How it works" steps, in this platform's words.
QStringList intakeSteps();

// Where a bill link's browser session starts: the link by itself, or the first site that statement
// fetching registered for exactly this address, when it has a start address.
SessionRequest billLinkRequest(const IntakeBillLink& link, const std::vector<TriggerSite>& sites);

struct IntakeMailInputs {
    IntakeLog* log = nullptr;
    // Takes a batch's staged files into the library; called on the batch's thread.
    IntakeLog::Send importFiles;
    std::function<void(std::int64_t)> open;
    // Whether the library is unlocked; chosen files are taken only then.
    std::function<bool()> unlocked;
    // Shows the agent's browser on the request; by default it opens in a window of its own.
    std::function<void(SessionRequest)> browse;
    // Runs log work (a batch, a held e-mail) off the GUI thread; by default as a long job of the
    // task layer.
    std::function<void(QObject* owner, std::function<void(std::stop_token)> work)> runMailWork;
    // Has `heard` called on the GUI thread after the log changes, while context lives; by default
    // the view hears the log itself.
    std::function<void(QObject* context, std::function<void()> heard)> followLog;
    // The open library's custody key, for the origins of files a browser session fetches.
    std::function<std::shared_ptr<const SymmetricKey>()> custodyKey;
    // How the agent's browser is started for the default browse.
    BrowserLaunch launch;
};

class IntakeMailView : public QWidget {
    Q_OBJECT
public:
    static inline const QString stepsOpenKey = QStringLiteral("emailIntake.howItWorksOpen");

    explicit IntakeMailView(IntakeMailInputs inputs, QWidget* parent = nullptr);
    ~IntakeMailView() override;

    // Hands the e-mails to the log; refused (false) while the log is working.
    bool take(std::vector<IntakeSource> sources);
    // The ".eml" chooser, over this page's window.
    void chooseFiles();
    void clear();
    void openLink(const IntakeBillLink& link);
    void importHeld(const QString& entryID);
    // Runs other mail work (a check) the way the log's batches run.
    void runMailWork(QObject* owner, std::function<void(std::stop_token)> work);

    IntakeMailModel* model() const { return mails; }
    QListView* list() const { return rows; }
    IntakeDropZone* zone() const { return dropZone; }
    IntakeMailDelegate* delegate() const { return painter; }
    QFileDialog* chooser() const { return dialog; }

protected:
    // The list's keys: Up and Down move between rows, Right and Tab reach the current row's parts
    // that act, Left and Shift+Tab go back, and Return or Space acts on the part (the first when
    // none is reached yet).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeSteps();
    void follow();
    void fitList();
    void focusAction(IntakeRowHit action);
    bool listKey(int key);
    void run(std::function<void(IntakeLog&)> work);

    IntakeMailInputs inputs;
    IntakeMailModel* mails;
    IntakeMailDelegate* painter;
    IntakeDropZone* dropZone;
    QWidget* listBlock;
    QPushButton* clearButton;
    QListView* rows;
    QPointer<QFileDialog> dialog;
};

} // namespace qor
