/*
 * Builds the page and joins its parts: drops, chosen files and held e-mails become work on the
 * log, run through inputs.runMailWork, and log changes come back through inputs.followLog to the
 * model. Model resets and state changes lead to follow(), which updates the drop zone, the Clear
 * button and the list's size. Clicks and keys both end in the delegate's signals, which open
 * documents, open links or import held e-mails. The constructor fills in followLog, runMailWork
 * and browse where the caller left them empty, so the other methods call these unchecked.
 */
#include "mailintake/IntakeMailView.h"

#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "browser/AgentBrowserView.h"
#include "controls/NumberedSteps.h"
#include "controls/QorCard.h"
#include "controls/ToneLabel.h"
#include "mailintake/IntakeDropZone.h"
#include "mailintake/IntakeMailDelegate.h"
#include "mailintake/IntakeMailModel.h"
#include "theme/Theme.h"

#include <mail/BillLinks.h>
#include <store/ImportStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QAccessible>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {
namespace {

// Serves both ways in: the data format looked for in a drag, and the type whose file patterns the
// chooser offers.
const QString messageType = QStringLiteral("message/rfc822");

// The rounded, outlined block the rows stand in.
class RowsFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Half a pixel in on each side puts the centre line of the 1-pixel pen mid-pixel: at a
        // width of 100 it runs from 0.5 to 99.5, so the outline fills whole pixels and isn't cut
        // at the edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, Theme::background());
        painter.setPen(QPen(Theme::border(), 1));
        painter.drawPath(shape);
    }
};

} // namespace

std::vector<IntakeSource> intakeSources(const QMimeData* data) {
    std::vector<IntakeSource> sources;
    if (!data) return sources;
    // Message data doesn't rule out files: a drag that offers both gives both, the data first.
    // Empty data is passed over.
    if (data->hasFormat(messageType))
        if (const QByteArray bytes = data->data(messageType); !bytes.isEmpty())
            sources.push_back(IntakeSource::data(bytes.toStdString()));
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QFileInfo file(url.toLocalFile());
        // Only the last suffix counts: "bill.EML" passes, "bill.eml.zip" doesn't, and neither does
        // a folder named "bill.eml".
        if (file.suffix().toLower() != QStringLiteral("eml") || file.isDir()) continue;
        sources.push_back(IntakeSource::file(file.filesystemAbsoluteFilePath()));
    }
    return sources;
}

// Written in Markdown: makeSteps() shows the ** marks as bold and takes them out again for the
// accessible name, so a literal asterisk added here would need escaping.
QStringList intakeSteps() {
    return {
        QStringLiteral(
            "Drag a message from your mail program onto this page, or save it there as an .eml file (in most "
            "programs **File > Save As…**) and choose **Add .eml…** in the toolbar."),
        QStringLiteral("Every PDF and photo attached to the email is added to your library and read, like an import. "
                       "An email without one is saved as a PDF when a rule accepts it, its text reads like a bill or "
                       "receipt, or **Keep every email** is on in Settings. Progress shows on the Import page."),
        QStringLiteral("Rules come first; then emails that look like marketing or spam are held back with the reason "
                       "and **Import Anyway**. Links to view a bill online show with **Open**, which opens them in the "
                       "app's browser, where what you download goes to your library; they also wait in Fetch "
                       "Statements."),
        QStringLiteral("Or connect a mailbox with **Add Mailbox…**: **Check Now** reads new emails the same way, and "
                       "every mailbox is checked on its own while the library is open, as set in **Settings > Email & "
                       "Calendar > Email Intake**."),
    };
}

SessionRequest billLinkRequest(const IntakeBillLink& link, const std::vector<TriggerSite>& sites) {
    for (const TriggerSite& site : sites) {
        // The address must match character for character, and sites from other sources are passed
        // over even when their address is the same.
        if (site.source != TriggerSite::Source::email || site.url != link.url.text) continue;
        std::optional<QUrl> start;
        if (const auto secure = secureLink(site.url))
            start = QUrl(QString::fromStdString(secure->text));
        else if (QString::fromStdString(site.url).startsWith(QStringLiteral("quorrel-demo://"), Qt::CaseInsensitive))
            start = QUrl(QString::fromStdString(site.url));
        if (start && start->isValid()) return {site.title, site.id, *start, {}, {}};
        // The first match decides. If it yields no valid start address, later sites with the same
        // address aren't tried and the link opens under its own text, with no site id.
        break;
    }
    return {link.text, std::nullopt, QUrl(QString::fromStdString(link.url.text)), {}, {}};
}

// Order matters here: the model comes first because followLog and the list need it, and follow()
// comes last because it touches the drop zone, the Clear button, the list block and the list.
IntakeMailView::IntakeMailView(IntakeMailInputs in, QWidget* parent) : QWidget(parent), inputs(std::move(in)) {
    setAcceptDrops(true);
    mails = new IntakeMailModel(*inputs.log, this);
    // A watch is made only when the caller brings no followLog of its own, as it takes the log's
    // change callback for itself.
    if (!inputs.followLog) {
        auto* watch = new IntakeLogWatch(*inputs.log, this);
        inputs.followLog = [watch](QObject* context, std::function<void()> heard) {
            QObject::connect(watch, &IntakeLogWatch::changed, context, std::move(heard));
        };
    }
    inputs.followLog(mails, [model = mails] { model->reload(); });
    if (!inputs.runMailWork)
        inputs.runMailWork = [](QObject* owner, std::function<void(std::stop_token)> work) {
            // The job's stop token is handed on to the work, which has to look at it itself; the
            // job's outcome is dropped, so work must report failures by its own means.
            AppTasks::shared().longJob(
                owner, [work = std::move(work)](const LongJob& job) { work(job.stop()); }, [](const Outcome<Done>&) {});
        };
    painter = new IntakeMailDelegate(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addWidget(makeSteps());

    dropZone = new IntakeDropZone(this);
    connect(dropZone, &QAbstractButton::clicked, this, &IntakeMailView::chooseFiles);
    column->addWidget(dropZone);

    listBlock = new QWidget(this);
    listBlock->setObjectName(QStringLiteral("emailIntake.session"));
    auto* block = new QVBoxLayout(listBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Added this session"), listBlock);
    heading->setFont(appFont(18, QFont::Medium));
    markAccessibleHeading(heading);
    header->addWidget(heading);
    header->addStretch(1);
    clearButton = makeButton(QStringLiteral("Clear"), ButtonVariant::ghost, true, listBlock);
    clearButton->setObjectName(QStringLiteral("emailIntake.clear"));
    clearButton->setToolTip(QStringLiteral("Empty this list; the documents stay in the library"));
    clearButton->setAccessibleName(QStringLiteral("Clear the list of added emails"));
    connect(clearButton, &QPushButton::clicked, this, &IntakeMailView::clear);
    header->addWidget(clearButton);
    block->addLayout(header);

    auto* frame = new RowsFrame(listBlock);
    auto* framed = new QVBoxLayout(frame);
    // One pixel of margin keeps the rows off the outline that RowsFrame paints.
    framed->setContentsMargins(1, 1, 1, 1);
    rows = new QListView(frame);
    rows->setObjectName(QStringLiteral("emailIntake.list"));
    rows->setModel(mails);
    rows->setItemDelegate(painter);
    rows->setAccessibleName(QStringLiteral("Added this session"));
    // No scroll bars are needed, as fitList() makes the list as tall as its rows.
    rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows->setSelectionMode(QAbstractItemView::NoSelection);
    rows->setMouseTracking(true);
    rows->setUniformItemSizes(false);
    rows->setSpacing(0);
    rows->setFrameShape(QFrame::NoFrame);
    // The list and its viewport paint no background, so the rounded fill of RowsFrame shows
    // through; an opaque list would cover it.
    rows->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    rows->viewport()->setAutoFillBackground(false);
    // The filter sits on the list, not its viewport, because the list is what holds the keyboard
    // focus and gets the key presses.
    rows->installEventFilter(this);
    // The reached part belongs to the row just left, so a move to another row starts with none.
    // This must follow setModel(), which gives the list a new selection model.
    connect(rows->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { focusAction({}); });
    framed->addWidget(rows);
    block->addWidget(frame);
    column->addWidget(listBlock);

    connect(painter, &IntakeMailDelegate::openDocument, this, [this](std::int64_t id) {
        if (inputs.open) inputs.open(id);
    });
    connect(painter, &IntakeMailDelegate::openLink, this, &IntakeMailView::openLink);
    connect(painter, &IntakeMailDelegate::importHeld, this, &IntakeMailView::importHeld);
    connect(mails, &QAbstractItemModel::modelReset, this, &IntakeMailView::follow);
    // A lookup can change a row's contents without a reset, so the heights are added up again here
    // too.
    connect(mails, &QAbstractItemModel::dataChanged, this, &IntakeMailView::fitList);
    connect(mails, &IntakeMailModel::stateChanged, this, &IntakeMailView::follow);
    if (!inputs.browse)
        inputs.browse = [this](SessionRequest request) {
            // billLinkRequest() leaves the hooks and launch settings empty; they are filled in
            // here, so a caller's own browse gets the request without them.
            request.hooks = libraryHooks(request.title, request.site, this, inputs.custodyKey);
            request.launch = inputs.launch;
            openAgentSession(this, std::move(request), [this](std::unique_ptr<AgentSession> session, QString error) {
                if (session) {
                    AgentBrowserView::present(std::move(session), this);
                    return;
                }
                QMessageBox::warning(window(), QStringLiteral("Couldn't open the link"), error);
            });
        };
    follow();
}

IntakeMailView::~IntakeMailView() = default;

QWidget* IntakeMailView::makeSteps() {
    auto* card = new QorCard(24, this);
    card->setObjectName(QStringLiteral("emailIntake.howItWorks"));
    auto* toggle = new QToolButton(card);
    toggle->setObjectName(QStringLiteral("emailIntake.howItWorksToggle"));
    toggle->setText(QStringLiteral("How it works"));
    toggle->setFont(appFont(18, QFont::DemiBold));
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setAutoRaise(true);
    toggle->setCheckable(true);
    markAccessibleHeading(toggle);
    card->content()->addWidget(toggle, 0, Qt::AlignLeft);

    auto* steps = new NumberedSteps(NumberedSteps::Look::accent, 12, card);
    steps->setContentsMargins(0, 12, 0, 0);
    for (const QString& text : intakeSteps()) {
        auto* words = new ToneLabel(
            text, appBodyFont(), [] { return Theme::mutedForeground(); }, steps);
        words->setTextFormat(Qt::MarkdownText);
        words->setText(text);
        words->setWordWrap(true);
        // A label is read by its text, here the marks that make words bold.
        QTextDocument plain;
        plain.setMarkdown(text);
        // The document is used just to turn Markdown into plain words: "choose **Add .eml…**" is
        // read out as "choose Add .eml…".
        words->setAccessibleName(plain.toPlainText().trimmed());
        steps->addStep(words);
    }
    card->content()->addWidget(steps);

    // The card starts open until a choice is stored: no stored value gives open, a stored false
    // gives closed.
    const bool open =
        AppSettings::shared().value(stepsOpenKey).toBool() || !AppSettings::shared().value(stepsOpenKey).isValid();
    const auto show = [toggle, steps](bool on) {
        toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        steps->setVisible(on);
    };
    // Set before toggled is connected, so building the page doesn't store a choice nobody made;
    // show() is called by hand for the same reason.
    toggle->setChecked(open);
    show(open);
    connect(toggle, &QToolButton::toggled, this, [show](bool on) {
        AppSettings::shared().setValue(stepsOpenKey, on);
        show(on);
    });
    return card;
}

// Brings everything around the rows in line with the model. It runs after each reset and each
// state change, so a reload that moves both runs it twice, which does no harm as it sets the same
// values again.
void IntakeMailView::follow() {
    const bool working = mails->working();
    dropZone->setBusy(working, mails->progress());
    clearButton->setEnabled(!working);
    listBlock->setVisible(mails->rowCount() > 0);
    rows->setMinimumWidth(0);
    fitList();
}

// The list grows with its rows: the page scrolls, not the list.
void IntakeMailView::fitList() {
    // The sum starts at 2: rows of 60 and 84 give a height of 146, and an empty model gives 2.
    int height = 2;
    QStyleOptionViewItem option;
    // A row's height depends on its width, so the delegate is asked with the viewport's present
    // width; the option's height of 0 is just a filler.
    option.rect = QRect(0, 0, rows->viewport()->width(), 0);
    for (int i = 0; i < mails->rowCount(); ++i) height += painter->sizeHint(option, mails->index(i)).height();
    rows->setFixedHeight(height);
    // Lays the rows out at once, so their places fit the new height before the next paint.
    rows->doItemsLayout();
}

// Moves the keyboard to a part of the current row, or to none with an empty hit. The delegate
// holds the part for painting, while the list's accessible description carries its name for screen
// readers.
void IntakeMailView::focusAction(IntakeRowHit action) {
    painter->setFocusedAction(action);
    const QModelIndex current = rows->currentIndex();
    const QString name = current.isValid() && current.row() < mails->rowCount()
                             ? intakeActionName(mails->row(current.row()), action)
                             : QString();
    // The event goes out only when the name differs, so a screen reader isn't told the same thing
    // twice.
    if (rows->accessibleDescription() != name) {
        rows->setAccessibleDescription(name);
        QAccessibleEvent changed(rows, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
    // The reached part lives in the delegate, not the model, so no model signal would redraw the
    // focus ring.
    rows->viewport()->update();
}

bool IntakeMailView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != rows || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Shortcuts with Ctrl, Alt or Meta go on to the list. Shift isn't tested, since Shift+Tab
    // arrives as a Backtab key of its own.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    return listKey(key->key());
}

// Returns true when the key is used up, false when the list should handle it as usual, as with Up
// and Down.
bool IntakeMailView::listKey(int key) {
    const QModelIndex current = rows->currentIndex();
    if (!current.isValid() || current.row() >= mails->rowCount()) return false;
    const IntakeEmailRow& row = mails->row(current.row());
    const std::vector<IntakeRowHit> actions = intakeRowActions(row);
    const auto reached = std::find(actions.begin(), actions.end(), painter->focusedAction());
    // -1 stands for no part reached. The parts are worked out anew at each key, so a part that the
    // row has since lost also counts as none.
    const std::ptrdiff_t at = reached == actions.end() ? -1 : reached - actions.begin();
    const std::ptrdiff_t count = std::ssize(actions);
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Tab:
        // With three parts, Right goes from -1 to 0, 1 and 2. At 2 a further Right is swallowed
        // and stays there, while Tab clears the part and returns false, so the focus moves on.
        if (at + 1 < count) {
            focusAction(actions[static_cast<std::size_t>(at + 1)]);
            return true;
        }
        // Past the last part, Tab leaves the list.
        if (key == Qt::Key_Tab) focusAction({});
        return key == Qt::Key_Right;
    case Qt::Key_Left:
    case Qt::Key_Backtab:
        // With no part reached, Left is swallowed, but Backtab is passed on so that the focus can
        // leave the list backwards.
        if (at < 0) return key == Qt::Key_Left;
        // From part 2 this goes to 1, and from part 0 to none, which leaves the row itself
        // current.
        focusAction(at > 0 ? actions[static_cast<std::size_t>(at - 1)] : IntakeRowHit{});
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (actions.empty()) return false;
        // Goes through the delegate, so a key sends the same signals as a click.
        painter->act(row, at < 0 ? actions.front() : actions[static_cast<std::size_t>(at)]);
        return true;
    default:
        return false;
    }
}

void IntakeMailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can change the row heights, so the list's height has to be set again.
    fitList();
}

void IntakeMailView::run(std::function<void(IntakeLog&)> work) {
    // The work gets the log's pointer and not this view, as it may run on another thread. The log
    // has to live until the work is done.
    IntakeLog* log = inputs.log;
    inputs.runMailWork(this, [log, work = std::move(work)](std::stop_token) { work(*log); });
}

void IntakeMailView::runMailWork(QObject* owner, std::function<void(std::stop_token)> work) {
    inputs.runMailWork(owner, std::move(work));
}

bool IntakeMailView::take(std::vector<IntakeSource> sources) {
    // Asked before the empty check, so even an empty batch is refused while the log works;
    // otherwise an empty batch counts as taken and starts nothing.
    if (inputs.log->working()) return false;
    if (sources.empty()) return true;
    run([sources = std::move(sources), send = inputs.importFiles](IntakeLog& log) {
        log.handle(sources, false, "eml", send);
    });
    return true;
}

void IntakeMailView::chooseFiles() {
    // One chooser at a time: a second call brings the open one to the front. The dialog deletes
    // itself on closing, which sets the QPointer back to null, so the next call makes a new one.
    if (dialog) {
        dialog->raise();
        return;
    }
    dialog = new QFileDialog(window(), QStringLiteral("Choose emails saved from your mail program (.eml)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // The message type's own patterns, in either letter case, since names ending ".EML" are e-mails too.
    const QMimeType message = QMimeDatabase().mimeTypeForName(messageType);
    QStringList patterns = message.globPatterns();
    if (patterns.isEmpty()) patterns << QStringLiteral("*.eml");
    // Loops over a copy because the body appends to patterns. "*.eml" gains "*.EML", and a pattern
    // without letters would appear twice, hence removeDuplicates().
    for (const QString& pattern : QStringList(patterns)) patterns << pattern.toUpper();
    patterns.removeDuplicates();
    dialog->setNameFilters({QStringLiteral("%1 (%2)").arg(message.comment(), patterns.join(QLatin1Char(' ')))});
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
        // Asked when the files are chosen, not when the chooser opens, since the library may lock
        // in between. Without an unlocked function the files are taken.
        if (files.isEmpty() || (inputs.unlocked && !inputs.unlocked())) return;
        std::vector<IntakeSource> sources;
        for (const QString& file : files)
            sources.push_back(IntakeSource::file(QFileInfo(file).filesystemAbsoluteFilePath()));
        run([sources = std::move(sources), send = inputs.importFiles](IntakeLog& log) {
            log.handle(sources, false, "eml", send);
        });
    });
    // open() returns at once, and the choice arrives later through filesSelected.
    dialog->open();
}

// Empties the log and not the model: the rows stay until the log's change leads to a reload, after
// which follow() hides the block.
void IntakeMailView::clear() { inputs.log->clearEntries(); }

void IntakeMailView::importHeld(const QString& entryID) {
    // The id is copied into the work, because the reference needn't outlive this call.
    run([id = entryID.toStdString(), send = inputs.importFiles](IntakeLog& log) { log.importHeld(id, send); });
}

void IntakeMailView::openLink(const IntakeBillLink& link) {
    // The registered sites are read first and the browser opens from the answer, so this returns
    // before anything shows. The link is captured by value for that later call.
    AppTasks::shared().library(
        this, [](ImportStore& store) { return store.triggers().triggerSites(); },
        [this, link](const Outcome<std::vector<TriggerSite>>& sites) {
            // Sites that can't be read count as none: the link opens by itself.
            inputs.browse(billLinkRequest(link, sites.ok() ? sites.value() : std::vector<TriggerSite>{}));
        });
}

void IntakeMailView::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    // Any URL is let in here without a look at its suffix; intakeSources() sorts them out at the
    // drop. A drag that isn't accepted sends this page no drop.
    if (!data || (!data->hasFormat(messageType) && !data->hasUrls())) return;
    event->acceptProposedAction();
    dropZone->setDragging(true);
}

void IntakeMailView::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    dropZone->setDragging(false);
}

void IntakeMailView::dropEvent(QDropEvent* event) {
    // Qt sends no leave event when a drag ends in a drop, so the zone's dragging state has to be
    // reset here as well.
    dropZone->setDragging(false);
    if (inputs.log->working()) {
        // Refused before it is accepted, so the program the drag came from learns that the drop
        // wasn't taken; take() would refuse only after acceptance.
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    take(intakeSources(event->mimeData()));
}

} // namespace qor

#include "moc_IntakeMailView.cpp"
