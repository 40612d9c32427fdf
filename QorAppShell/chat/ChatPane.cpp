/*
 * Shows one chat from a ChatModel: a scrolling column of question and answer blocks, with a
 * composer below it. The model holds the state; clicks and typing call into it, and its signals
 * bring the pane back through rebuild, showPartial or syncComposer, which read everything afresh.
 * Streamed text takes the cheap path through showPartial, while other conversation changes run
 * rebuild, which brings the turn blocks in line, shows or hides the parts below them and ends by
 * announcing what is new. Those parts are made on first use, so their make methods must run before
 * their widgets are touched. All of it runs on the GUI thread.
 */
#include "chat/ChatPane.h"
#include "appearance/RetireWidget.h"
#include "appcore/AppTasks.h"
#include "appcore/CommandKeys.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextTone.h"

#include "appearance/Announce.h"
#include "appearance/FocusLanding.h"
#include "chat/AnswerView.h"
#include "chat/ReadEverythingButton.h"
#include "appearance/AppStyle.h"
#include "chat/ChatModel.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace qor {

namespace {

// Two characters, a space and a block, shown after the streamed text. showPartial steps back by
// this size to insert a new piece before it, so the glyph must be inserted and skipped as the same
// string.
const QString cursorGlyph = QStringLiteral(" \u258D");

// Plain text format matters here: answers and problem texts may hold angle brackets or ampersands,
// which a label left to detect the format could take for markup. Status lines and notes pass false
// for selectable and take no mouse or keyboard selection.
QLabel* textLabel(const QFont& font, Theme::Color tone, QWidget* parent, bool selectable = true) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    keepTextTone(label, tone);
    if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// The question as it was asked, selectable, wrapped at the width it is given: between words, and
// within a word longer than a line. It never scrolls: it is as tall as all its lines, and no wider
// than its longest one.
class QuestionText : public QTextBrowser {
public:
    // The wrap mode, margin and policy set here are what the size methods below rely on. Height
    // for width is switched on in the policy, as a layout asks heightForWidth of a widget only
    // when its policy says so.
    QuestionText(const QString& question, QWidget* parent) : QTextBrowser(parent) {
        setFrameShape(QFrame::NoFrame);
        setFont(appBodyFont());
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Selected with the keyboard once clicked; Tab passes it, as it shows no focus.
        setFocusPolicy(Qt::ClickFocus);
        viewport()->setAutoFillBackground(false);
        document()->setDocumentMargin(0);
        setPlainText(question);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The preferred width is that of the longest line without wrapping, so a short question gets a
    // narrow bubble. It is measured on first use and kept until the font changes.
    QSize sizeHint() const override {
        if (longest < 0) longest = measure(-1).width();
        return {longest, heightForWidth(longest)};
    }
    // About four characters wide and one line tall, in place of the larger minimum a scroll area
    // would ask for, so that a narrow pane can squeeze the bubble and let the text wrap.
    QSize minimumSizeHint() const override {
        return {fontMetrics().averageCharWidth() * 4, fontMetrics().lineSpacing()};
    }
    bool hasHeightForWidth() const override { return true; }
    // Layouts ask for the same width many times in a row, and each measurement lays out a copy of
    // the document. The last width and its height are kept, so a repeated question costs nothing;
    // a width of zero or less is taken as 1, which also keeps it apart from the -1 that means no
    // wrapping.
    int heightForWidth(int width) const override {
        width = std::max(1, width);
        if (measured.first != width) measured = {width, measure(width).height()};
        return measured.second;
    }

protected:
    // Both cached measurements depend on the font. They are dropped before the base class handles
    // the event, and updateGeometry makes the layout ask again.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) {
            longest = -1;
            measured = {-1, 0};
            updateGeometry();
        }
        QTextBrowser::changeEvent(event);
    }

private:
    // Laid out on a copy, so that the shown text keeps the width it is drawn at; no wrapping at -1.
    QSize measure(int width) const {
        // A clone does not reliably carry what the widget set up, so the font, wrap option and
        // margin are set again. Without them the copy could wrap elsewhere than the shown text and
        // the bubble would cut off a line.
        const std::unique_ptr<QTextDocument> copy(document()->clone());
        copy->setDefaultFont(font());
        copy->setDefaultTextOption(document()->defaultTextOption());
        copy->setDocumentMargin(0);
        copy->setTextWidth(width);
        // Widths and heights are fractions, so they are rounded up, and the width gets one pixel
        // more: an ideal width of 120.2 gives 122. At a width rounded down the longest line would
        // wrap.
        return {static_cast<int>(std::ceil(copy->idealWidth())) + 1,
                static_cast<int>(std::ceil(copy->size().height()))};
    }

    // The text never changes: its longest line, and its height at the last width asked.
    mutable int longest = -1;
    mutable std::pair<int, int> measured{-1, 0};
};

// The bubble behind a question: the accent's tint, round but for the corner by the avatar.
class QuestionBubble : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The outline runs clockwise from the top edge, just after the top left corner. Arc angles
    // start at 3 o'clock and count anticlockwise, hence the sweeps of -90. In a bubble 200 wide
    // the top edge goes from 16 to 198, then a 2 pixel corner turns down the right side; the other
    // three corners have a radius of 16.
    void paintEvent(QPaintEvent*) override {
        constexpr double round = 16, sharp = 2;
        const QRectF r(rect());
        QPainterPath path;
        path.moveTo(r.left() + round, r.top());
        path.lineTo(r.right() - sharp, r.top());
        path.arcTo(QRectF(r.right() - 2 * sharp, r.top(), 2 * sharp, 2 * sharp), 90, -90);
        path.lineTo(r.right(), r.bottom() - round);
        path.arcTo(QRectF(r.right() - 2 * round, r.bottom() - 2 * round, 2 * round, 2 * round), 0, -90);
        path.lineTo(r.left() + round, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * round, 2 * round, 2 * round), 270, -90);
        path.lineTo(r.left(), r.top() + round);
        path.arcTo(QRectF(r.left(), r.top(), 2 * round, 2 * round), 180, -90);
        path.closeSubpath();
        QColor tint = Theme::accent();
        tint.setAlphaF(0.1f);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, tint);
    }
};

// The round button's face in the colours of the appearance in force; made again at each switch.
// Disabled, it takes the look of every disabled filled button, muted in both appearances: a lighter
// accent would stand out more than the enabled one on a dark page.
void paintRound(QToolButton* button) {
    // The symbol's name travels on the button as a property, so a switch of appearance can repaint
    // it knowing nothing but the button.
    const QString symbol = button->property("symbol").toString();
    // Disabled, the symbol greys out with the face, as a filled button's label does.
    button->setIcon(symbolIcon(symbol, Theme::background(), Theme::mutedForeground()));
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 16px; }"
                                         "QToolButton:disabled { background: %2; }"
                                         "QToolButton:focus { border: 2px solid %3; }")
                              .arg(Theme::accent().name(), Theme::muted().name(), Theme::foreground().name()));
}

// The property must be set before paintRound reads it. The side of 32 goes with the 16 pixel
// radius in the sheet: half the side makes the square a circle, so the two change together.
QToolButton* roundButton(const QString& symbol, int size, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setFixedSize(32, 32);
    button->setProperty("symbol", symbol);
    button->setIconSize(QSize(size + 3, size + 3));
    paintRound(button);
    return button;
}

// The row of a part made when it is first needed, in its place in the column.
QHBoxLayout* partRow(QWidget* part, const QMargins& margins, int spacing) {
    // The part must already have a layout, which the constructor gives it. The returned layout
    // belongs to the new row, and callers reach that row through parentWidget to parent their
    // labels and buttons.
    auto* row = new QWidget(part);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(margins);
    line->setSpacing(spacing);
    part->layout()->addWidget(row);
    return line;
}

// The question field's New Line key, which its tooltips and the Ask button's name.
QKeySequence newLineKey() { return QKeySequence(Qt::ALT | Qt::Key_Return); }

// The question field: Return sends, New Line (Alt+Return) and Shift+Return add a line at the end.
class QuestionField : public QPlainTextEdit {
public:
    // The send function is called on Return whether or not there is anything to send;
    // ChatPane::send is what turns away an empty question or one asked while another is pending.
    QuestionField(std::function<void()> send, QWidget* parent) : QPlainTextEdit(parent), sendNow(std::move(send)) {
        setFrameShape(QFrame::NoFrame);
        setFont(appBodyFont());
        setTabChangesFocus(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setObjectName(QStringLiteral("ask.question"));
        setAccessibleName(QStringLiteral("Question"));
        auto* newLine = new QAction(QStringLiteral("New Line"), this);
        newLine->setObjectName(QStringLiteral("ask.newLine"));
        newLine->setShortcut(newLineKey());
        // With the widget context the shortcut acts only while the field itself has the focus, so
        // Alt+Return elsewhere in the window is left alone.
        newLine->setShortcutContext(Qt::WidgetShortcut);
        connect(newLine, &QAction::triggered, this, &QuestionField::addLine);
        addAction(newLine);
        setToolTip(QStringLiteral("Return sends, %1 adds a line").arg(keyText(newLine->shortcut())));
        connect(document(), &QTextDocument::contentsChanged, this, [this] { fitLines(); });
        fitLines();
    }

    void setPlaceholder(const QString& text) {
        if (text == placeholderText()) return;
        setPlaceholderText(text);
        // The edit draws its hint again only when the hint shows or hides, not when its words change:
        // a conversation opened again kept "Ask anything…" on screen until the field was clicked.
        viewport()->update();
        fitLines();
    }

protected:
    // fitLines sets a fixed height, which causes another resize. Reacting to a change of width
    // alone ends that chain, and the width is what decides where lines wrap.
    void resizeEvent(QResizeEvent* event) override {
        QPlainTextEdit::resizeEvent(event);
        if (event->oldSize().width() != event->size().width()) fitLines();
    }
    // Shift or Alt with Return adds a line; Return with other modifiers, such as Ctrl, sends like
    // plain Return. Neither reaches the base class, so no paragraph is inserted at the caret.
    void keyPressEvent(QKeyEvent* event) override {
        const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (isReturn && (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) return addLine();
        if (isReturn) return sendNow();
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    // The line goes at the end of the text wherever the caret stands, and the caret moves there
    // with it. Inserting through a cursor keeps the step in the undo history.
    void addLine() {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("\n"));
        setTextCursor(end);
    }
    // From one line to five as the question, or the placeholder before it, wraps: in a narrow pane
    // one paragraph takes several lines.
    void fitLines() {
        // A question of seven lines gets the height of five and scrolls; an empty one still gets
        // one line. The 14 pixels added are room around the text: with a line spacing of 17, three
        // lines make 65.
        const int lines = std::clamp(shownLines(), 1, 5);
        setFixedHeight(fontMetrics().lineSpacing() * lines + 14);
    }
    // Counts lines as shown, not paragraphs. An empty document has no text to wrap, so the
    // placeholder is measured instead, at the viewport's width less the document margin on both
    // sides.
    int shownLines() const {
        if (document()->isEmpty()) {
            const int width = std::max(1, viewport()->width() - 2 * static_cast<int>(document()->documentMargin()));
            // The height of the room is only a bound far above any placeholder, so the measured
            // text is limited by width alone.
            const QRect room(0, 0, width, 1 << 20);
            const int height = fontMetrics().boundingRect(room, Qt::TextWordWrap, placeholderText()).height();
            // Division rounded up to whole lines: with a spacing of 17, a height of 34 gives (34 +
            // 16) / 17 = 2 and a height of 35 gives 3.
            return (height + fontMetrics().lineSpacing() - 1) / fontMetrics().lineSpacing();
        }
        int lines = 0;
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            layout->blockBoundingRect(block); // lays the block out at the field's width
            lines += std::max(1, block.layout()->lineCount());
        }
        return lines;
    }

    std::function<void()> sendNow;
};

// Whether a question has been answered since the library opened: the models are then loaded in
// the service, which the lock ends.
bool answeredSinceOpen = false;

// The flag is shared by all panes in the process, so the reset is connected once, by the first
// pane made: a static's initializer runs a single time. The connection has no receiver to end it
// and may outlive every pane, which is why the lambda touches nothing but the file's own flag.
void followLibrary() {
    static const bool connected = [] {
        QObject::connect(&AppTasks::shared(), &AppTasks::libraryClosed, [] { answeredSinceOpen = false; });
        return true;
    }();
    (void)connected;
}

} // namespace

// The model is used throughout without a null check and must outlive the pane's use of it; the
// empty widget may be null. Signals are connected before the first rebuild at the end, by which
// time the widgets that rebuild and syncComposer touch exist.
ChatPane::ChatPane(ChatModel* m, Actions a, QWidget* e, QWidget* parent)
    : QWidget(parent), model(m), actions(std::move(a)), empty(e) {
    followLibrary();
    connect(model, &ChatModel::answerEnded, this, [this] {
        if (!model->stopped()) answeredSinceOpen = true;
    });
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget;
    auto* centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(16, 16, 16, 16);
    auto* body = new QWidget(canvas);
    // The body takes the width it can get up to 768 and the stretches share the rest. In a canvas
    // 1000 wide, 32 go to the margins, leaving 968, so the column stands with 100 free on either
    // side.
    body->setMaximumWidth(768);
    column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    centre->addStretch(0);
    centre->addWidget(body, 1);
    centre->addStretch(0);
    scroll->setWidget(canvas);
    layout->addWidget(scroll, 1);
    // The range changes after the layout has grown, so this is the moment the new end is known. A
    // reader at the end is carried along with streamed text; one who scrolled up stays where they
    // are.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (followEnd) scroll->verticalScrollBar()->setValue(max);
    });
    // Four pixels of tolerance count as the end: with a maximum of 900, a value of 896 keeps
    // following and 895 stops it. Scrolling back down starts it again.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { followEnd = value >= scroll->verticalScrollBar()->maximum() - 4; });

    if (empty) column->addWidget(empty);
    // Besides its text, this label marks a place: turn blocks are inserted just above it, so it
    // must stay in the column even while hidden.
    loading = textLabel(appCaptionFont(), Theme::Color::mutedForeground, body, false);
    loading->setText(QStringLiteral("Loading the conversation…"));
    column->addWidget(loading);

    // The parts shown only once a question is asked, an answer stopped, a note proposed or a
    // problem met are made then, each in its place here: an empty chat opens without them.
    const auto place = [&](int bottom) {
        // Each part gets a vertical layout at once, though it is empty: the make methods and
        // rebuild cast part->layout() to QVBoxLayout, and partRow adds to it. Parts made with a
        // bottom of 0 get their spacing from the margins given to partRow.
        auto* part = new QWidget(body);
        auto* partLayout = new QVBoxLayout(part);
        partLayout->setContentsMargins(0, 0, 0, bottom);
        partLayout->setSpacing(0);
        part->hide();
        column->addWidget(part);
        return part;
    };
    pendingBlock = place(24);
    stoppedBlock = place(24);
    proposalRow = place(0);
    problemRow = place(0);
    column->addStretch(1);

    auto* composer = new QWidget(this);
    auto* composerCentre = new QHBoxLayout(composer);
    composerCentre->setContentsMargins(16, 12, 16, 8);
    auto* composerBody = new QWidget(composer);
    composerBody->setMaximumWidth(768);
    auto* composerLayout = new QVBoxLayout(composerBody);
    composerLayout->setContentsMargins(0, 0, 0, 0);
    composerLayout->setSpacing(6);
    auto* box = new QFrame(composerBody);
    box->setObjectName(QStringLiteral("askBox"));
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(16, 8, 8, 8);
    boxLayout->setSpacing(8);
    field = new QuestionField([this] { send(); }, box);
    keepThemedSheet(field, [] {
        return QStringLiteral("QPlainTextEdit { background: transparent; border: none; padding: 0; color: %1; }")
            .arg(Theme::foreground().name());
    });
    searchToggle = new QPushButton(box);
    searchToggle->setObjectName(QStringLiteral("ask.search"));
    searchToggle->setCheckable(true);
    searchToggle->setFont(appFont(12, QFont::Medium));
    searchToggle->setFixedHeight(28);
    searchToggle->setAccessibleName(QStringLiteral("Search documents"));
    // A checkable button flips its own check mark when clicked, so the new value is taken from the
    // model and not from the button. The model's signal then leads to syncComposer, which sets the
    // mark to match.
    connect(searchToggle, &QPushButton::clicked, this,
            [this] { model->setSearchesDocuments(!model->searchesDocuments()); });
    answerNowButton = new QPushButton(QStringLiteral("Answer now"), box);
    answerNowButton->setObjectName(QStringLiteral("ask.answerNow"));
    answerNowButton->setToolTip(QStringLiteral("Stop looking and answer from what's been found"));
    connect(answerNowButton, &QPushButton::clicked, model, &ChatModel::answerNow);
    sendButton = roundButton(QStringLiteral("chevron.up"), 13, box);
    sendButton->setObjectName(QStringLiteral("ask.submit"));
    sendButton->setToolTip(QStringLiteral("Ask (Return). %1 adds a line").arg(keyText(newLineKey())));
    sendButton->setAccessibleName(QStringLiteral("Ask"));
    connect(sendButton, &QToolButton::clicked, this, &ChatPane::send);
    stopButton = roundButton(QStringLiteral("pause.circle"), 11, box);
    stopButton->setObjectName(QStringLiteral("ask.stop"));
    connect(stopButton, &QToolButton::clicked, model, &ChatModel::stop);
    // The field grows up to five lines; bottom alignment keeps the buttons beside its last line.
    boxLayout->addWidget(field, 1, Qt::AlignBottom);
    boxLayout->addWidget(searchToggle, 0, Qt::AlignBottom);
    boxLayout->addWidget(answerNowButton, 0, Qt::AlignBottom);
    boxLayout->addWidget(sendButton, 0, Qt::AlignBottom);
    boxLayout->addWidget(stopButton, 0, Qt::AlignBottom);
    disclaimer = textLabel(appCaptionFont(), Theme::Color::mutedForeground, composerBody, false);
    disclaimer->setAlignment(Qt::AlignCenter);
    composerLayout->addWidget(box);
    composerLayout->addWidget(disclaimer);
    composerCentre->addStretch(0);
    composerCentre->addWidget(composerBody, 1);
    composerCentre->addStretch(0);
    layout->addWidget(composer);

    // Escape works wherever the focus is inside the pane. A pending question comes first, so a
    // proposal on screen is dismissed only when there is nothing to stop.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (model->pending())
            model->stop();
        else if (model->proposal())
            model->dismissProposal();
    });

    // Field and model feed each other: typing sets the draft, and a changed draft is written back
    // only if the texts differ. Without that comparison each keystroke would set the whole text
    // again, which moves the caret to the start and drops the undo history.
    connect(field, &QPlainTextEdit::textChanged, this, [this] { model->setDraft(field->toPlainText()); });
    connect(model, &ChatModel::draftChanged, this, [this] {
        if (field->toPlainText() != model->draft()) field->setPlainText(model->draft());
        syncComposer();
    });
    // Focus is dropped and then taken in a later turn of the event loop, so the field gets a fresh
    // focus event even if it had the focus, and handlers still running for the current event can't
    // take it away afterwards. With the field as context, the call is dropped if the field is
    // gone.
    connect(model, &ChatModel::writtenChanged, this, [this] {
        field->clearFocus();
        QTimer::singleShot(0, field, [this] { field->setFocus(); });
    });
    connect(model, &ChatModel::conversationChanged, this, &ChatPane::rebuild);
    // The search mode changes the status line and placeholder as well as the toggle, so it goes
    // through rebuild too.
    connect(model, &ChatModel::searchesDocumentsChanged, this, &ChatPane::rebuild);
    connect(model, &ChatModel::partialChanged, this, &ChatPane::showPartial);
    // The composer's sheets carry the colours of the appearance they were made in.
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, [this] {
        paintRound(sendButton);
        paintRound(stopButton);
        syncComposer();
    });
    // The model may already hold a draft, turns or a pending question when the pane is made, so
    // the first fill uses the same calls as later changes.
    field->setPlainText(model->draft());
    rebuild();
    showPartial();
    field->setFocus();
}

// The streamed view doubles as the mark that the part exists: a second call returns at once, and
// showPartial does nothing until it is set.
void ChatPane::makePending() {
    if (streamed) return;
    auto* pendingLayout = static_cast<QVBoxLayout*>(pendingBlock->layout());
    streamed = new QTextEdit(pendingBlock);
    streamed->setReadOnly(true);
    streamed->setFrameShape(QFrame::NoFrame);
    streamed->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    streamed->setFont(appBodyFont());
    streamed->setAccessibleName(QStringLiteral("Writing the answer"));
    streamed->setTextInteractionFlags(Qt::NoTextInteraction);
    streamed->setFocusPolicy(Qt::NoFocus);
    streamed->viewport()->setAutoFillBackground(false);
    keepThemedSheet(streamed, [] {
        return QStringLiteral("QTextEdit { background: transparent; color: %1; }").arg(Theme::foreground().name());
    });
    streamed->document()->setDocumentMargin(0);
    // The view never scrolls by itself; it is made as tall as its document each time the layout's
    // size changes, and the pane's scroll area does the scrolling. The growth in turn changes the
    // scroll range, which is how the end is followed.
    connect(streamed->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, streamed,
            [this](const QSizeF& size) { streamed->setFixedHeight(static_cast<int>(size.height()) + 2); });
    status = textLabel(appCaptionFont(), Theme::Color::mutedForeground, pendingBlock, false);
    progressList = textLabel(appCaptionFont(), Theme::Color::mutedForeground, pendingBlock, false);
    pendingLayout->addWidget(streamed);
    pendingLayout->addWidget(status);
    pendingLayout->addWidget(progressList);
}

// Makes the text and the note once. The question above them is not made here: rebuild inserts its
// row at the top of the block.
void ChatPane::makeStopped() {
    if (stoppedText) return;
    auto* stoppedLayout = static_cast<QVBoxLayout*>(stoppedBlock->layout());
    stoppedLayout->setSpacing(8);
    stoppedText = textLabel(appBodyFont(), Theme::Color::foreground, stoppedBlock);
    auto* stoppedNote = textLabel(appCaptionFont(), Theme::Color::mutedForeground, stoppedBlock, false);
    stoppedNote->setText(QStringLiteral("Stopped. This part of the answer isn't saved."));
    stoppedNote->setObjectName(QStringLiteral("ask.stopped"));
    stoppedLayout->addWidget(stoppedText);
    stoppedLayout->addWidget(stoppedNote);
}

void ChatPane::makeProposal() {
    if (proposalText) return;
    QHBoxLayout* line = partRow(proposalRow, {0, 0, 0, 24}, 8);
    QWidget* row = line->parentWidget();
    proposalText = textLabel(appBodyFont(), Theme::Color::foreground, row);
    auto* notNow = new QPushButton(QStringLiteral("Not now"), row);
    auto* remember = new QPushButton(QStringLiteral("Remember"), row);
    connect(notNow, &QPushButton::clicked, model, &ChatModel::dismissProposal);
    connect(remember, &QPushButton::clicked, model, &ChatModel::rememberProposal);
    line->addWidget(proposalText, 1);
    line->addWidget(notNow);
    line->addWidget(remember);
}

// The button for the models is made along with the text and hidden or shown by rebuild, as a later
// problem may need it where the first did not.
void ChatPane::makeProblem() {
    if (problemText) return;
    QHBoxLayout* line = partRow(problemRow, {0, 8, 0, 8}, 12);
    QWidget* row = line->parentWidget();
    problemText = textLabel(appBodyFont(), Theme::Color::destructiveText, row);
    problemText->setObjectName(QStringLiteral("ask.problem"));
    openModelsButton = new QPushButton(QStringLiteral("Open AI Models"), row);
    openModelsButton->setObjectName(QStringLiteral("ask.openModels"));
    connect(openModelsButton, &QPushButton::clicked, this, [this] {
        if (actions.openModels) actions.openModels();
    });
    line->addWidget(problemText, 1);
    line->addWidget(openModelsButton);
}

// A set source list counts even when it is empty: it marks a chat tied to its sources, where the
// search setting plays no part. syncComposer hides the toggle in that case.
bool ChatPane::answersFromDocuments() const { return model->sources.has_value() || model->searchesDocuments(); }

// The order decides: a pending question wins over existing turns, and turns win over the choice of
// wording for a new chat.
QString ChatPane::placeholder() const {
    if (model->pending()) return QStringLiteral("Wait for the answer, or press Stop…");
    if (!model->turns().empty()) return QStringLiteral("Ask a follow-up…");
    return answersFromDocuments() ? QStringLiteral("Ask about your documents…") : QStringLiteral("Ask anything…");
}

QString ChatPane::statusLine() const {
    const QString doing =
        answersFromDocuments() ? QStringLiteral("Searching your documents…") : QStringLiteral("Writing the answer…");
    if (answeredSinceOpen) return doing;
    return doing +
           QStringLiteral(" The first question after opening the app loads the models on this computer, so it takes "
                          "longer.");
}

// Used for answered, pending and stopped questions alike, so a question looks the same as it moves
// from one to the next. The fixed 40 pixels and the stretch push the bubble right and keep a gap
// on the left even when the question fills the width.
QWidget* ChatPane::questionRow(const QString& question, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(8);
    layout->addSpacing(40);
    layout->addStretch(1);
    auto* bubble = new QuestionBubble(row);
    auto* inside = new QVBoxLayout(bubble);
    inside->setContentsMargins(16, 10, 16, 10);
    auto* text = new QuestionText(question, bubble);
    text->setAccessibleName(QStringLiteral("You: %1").arg(question));
    inside->addWidget(text);
    auto* avatar = new QLabel(row);
    avatar->setObjectName(QStringLiteral("ask.questionAvatar"));
    avatar->setFixedSize(28, 28);
    avatar->setAlignment(Qt::AlignCenter);
    // A turn's row stays while its turn is unchanged, so its avatar follows a switch of appearance.
    const auto drawAvatar = [avatar] {
        avatar->setPixmap(symbolPixmap(QStringLiteral("person"), Theme::accent(), 13, avatar->devicePixelRatioF()));
    };
    drawAvatar();
    // The avatar is the connection's context, so the connection ends with the row and a retired
    // row is not drawn to after its deletion.
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, avatar, drawAvatar);
    keepThemedSheet(avatar, [] {
        QColor tint = Theme::accent();
        tint.setAlphaF(0.1f);
        return QStringLiteral("QLabel { background: %1; border-radius: 14px; }").arg(tint.name(QColor::HexArgb));
    });
    layout->addWidget(bubble, 0, Qt::AlignTop);
    layout->addWidget(avatar, 0, Qt::AlignTop);
    return row;
}

// Turn blocks stay while their turn is unchanged; the newest is made again when the pane's state
// changes what it offers (follow-ups, the search offer).
void ChatPane::syncTurns() {
    const auto& turns = model->turns();
    const bool idle = !model->pending();
    for (std::size_t i = 0; i < turns.size(); ++i) {
        const bool newest = i + 1 == turns.size() && idle;
        // The newest block of an idle chat is never kept. With three turns and nothing pending,
        // blocks 0 and 1 stay and block 2 is made again. When a question becomes pending, block 2
        // is no longer newest and is made once more without follow-ups; after that it stays, so
        // progress updates leave the finished turns alone.
        const bool keep = i < blocks.size() && blocks[i].turn == turns[i] && blocks[i].newest == newest && !newest;
        if (keep) continue;
        if (i < blocks.size()) {
            // A control of the block (the search offer, a follow-up) that had the focus goes with
            // it: the question field takes the focus, where Qt would give it to whatever comes next
            // in the window, such as the sidebar's bell.
            if (holdsFocus(blocks[i].widget)) field->setFocus(Qt::OtherFocusReason);
            retireWidget(blocks[i].widget);
        }
        auto* block = new QWidget;
        auto* layout = new QVBoxLayout(block);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(questionRow(QString::fromStdString(turns[i].question), block));
        const QStringList followUps =
            newest ? AnswerView::suggestedFollowUps(QString::fromStdString(turns[i].answer)) : QStringList();
        // A follow-up is put into the draft and focused, not sent, so it can still be edited.
        auto* answer = new AnswerView(
            turns[i], model, actions.open, followUps,
            [this](const QString& question) {
                model->setDraft(question);
                field->setFocus();
            },
            block);
        if (newest && model->sources)
            answer->addAction(new ReadEverythingButton(model, QString::fromStdString(turns[i].question)));
        // An action the pane was not given makes no button, so the same block serves chats with
        // and without notebook actions.
        const auto turnAction = [&](const QString& title, const char* id,
                                    const std::function<void(const ChatTurn&)>& act) {
            if (!act) return;
            auto* button = makeButton(title, ButtonVariant::ghost, true);
            button->setObjectName(QString::fromLatin1(id));
            // The action and the turn are copied into the handler. The loop's turn is a reference
            // into the model's list, which may be replaced long before the click.
            connect(button, &QPushButton::clicked, this, [act, turn = turns[i]] { act(turn); });
            answer->addAction(button);
        };
        turnAction(QStringLiteral("Save as Note"), "notebook.saveNote", actions.bookmark);
        turnAction(QStringLiteral("Find More Sources"), "notebook.findSources", actions.findSources);
        layout->addWidget(answer);
        column->insertWidget(column->indexOf(loading), block);
        if (i < blocks.size())
            blocks[i] = {turns[i], newest, block};
        else
            blocks.push_back({turns[i], newest, block});
    }
    // Going from a chat of five turns to one of two leaves three blocks over, which are dropped
    // from the end; a new chat drops them all.
    while (blocks.size() > turns.size()) {
        retireWidget(blocks.back().widget);
        blocks.pop_back();
    }
    // Blocks go in turn order just above the loading line. Each is taken out before its place is
    // counted: a block still in the column would move the line up as it leaves.
    for (const TurnBlock& block : blocks) {
        column->removeWidget(block.widget);
        column->insertWidget(column->indexOf(loading), block.widget);
    }
}

// Safe to call repeatedly: what is shown follows from the model's present state alone. Parts are
// made before they are filled, and a hidden part keeps its widgets for the next time.
void ChatPane::rebuild() {
    syncTurns();
    const bool pending = model->pending().has_value();
    // A stopped answer is a turn on screen too: the suggestions stay away from it.
    if (empty) empty->setVisible(model->turns().empty() && !pending && !model->stopped() && !model->loadingTurns());
    loading->setVisible(model->loadingTurns());
    if (pending) makePending();
    pendingBlock->setVisible(pending);
    if (pending) {
        // Progress lines bring many rebuilds during one question. The row is made again only when
        // the question differs from the one it was made for, so a selection in it survives; the
        // same question asked again reuses the row.
        if (pendingShown != *model->pending()) {
            retireWidget(pendingRow);
            pendingRow = questionRow(*model->pending(), pendingBlock);
            static_cast<QVBoxLayout*>(pendingBlock->layout())->insertWidget(0, pendingRow);
            pendingShown = *model->pending();
        }
        QStringList lines;
        // The last line is the step under way and the ones before it are done: three lines show as
        // ✓, ✓, ◌.
        for (qsizetype i = 0; i < model->progress().size(); ++i)
            lines << (i + 1 == model->progress().size() ? QStringLiteral("◌ ") : QStringLiteral("✓ ")) +
                         model->progress()[i];
        progressList->setText(lines.join(QLatin1Char('\n')));
        status->setText(statusLine());
    }
    if (const auto& stopped = model->stopped()) {
        makeStopped();
        stoppedText->setText(stopped->text);
        retireWidget(stoppedRow);
        stoppedRow = questionRow(stopped->question, stoppedBlock);
        static_cast<QVBoxLayout*>(stoppedBlock->layout())->insertWidget(0, stoppedRow);
    }
    stoppedBlock->setVisible(model->stopped().has_value());
    if (model->proposal()) {
        makeProposal();
        proposalText->setText(QStringLiteral("Remember this? %1").arg(*model->proposal()));
    }
    proposalRow->setVisible(model->proposal().has_value());
    if (model->problem()) {
        makeProblem();
        problemText->setText(*model->problem());
        openModelsButton->setVisible(model->needsModels() && actions.openModels);
    }
    problemRow->setVisible(model->problem().has_value());
    showPartial();
    syncComposer();
    // Comes last, once the widgets show the new state, because it compares that state with the one
    // noted by the previous call and then replaces it.
    noticeChanges();
}

// What assistive technology hears: a finished answer, a proposal, a problem.
void ChatPane::noticeChanges() {
    // Rebuilds come far more often than news does, so each announcement is tied to a change since
    // the last call: pending to not pending, no proposal to one, no problem to one. A problem
    // whose text changes while one is already shown is not announced again.
    const bool pending = model->pending().has_value();
    if (wasPending && !pending && !model->problem() && !model->turns().empty()) {
        // Citation markers would be read out as bare numbers: "Paid in May [2]" is announced as
        // "Paid in May ". The pattern is static, so it is compiled once.
        static const QRegularExpression marker(QStringLiteral("\\[\\d+\\]"));
        announce(this,
                 QStringLiteral("Answer: ") + QString::fromStdString(model->turns().back().answer).remove(marker));
    }
    if (model->proposal() && !hadProposal) {
        scrollToEnd();
        announce(this, QStringLiteral("Remember this? ") + *model->proposal());
    }
    if (model->problem() && !hadProblem) announce(this, *model->problem());
    wasPending = pending;
    hadProposal = model->proposal().has_value();
    hadProblem = model->problem().has_value();
}

// While a question is pending exactly one of three views shows: the streamed text once there is
// any, else the progress list if it has lines, else the status line. shownPartial counts the
// characters already in the view, without the cursor glyph.
void ChatPane::showPartial() {
    const QString& partial = model->partial();
    const bool pending = model->pending().has_value();
    if (!streamed) return; // nothing was asked yet
    streamed->setVisible(pending && !partial.isEmpty());
    status->setVisible(pending && partial.isEmpty() && model->progress().isEmpty());
    progressList->setVisible(pending && partial.isEmpty() && !model->progress().isEmpty());
    if (partial.isEmpty() || !pending) {
        if (shownPartial > 0) streamed->clear();
        shownPartial = 0;
        return;
    }
    QTextCursor cursor(streamed->document());
    // The first piece, or a text shorter than what is shown, starts the view over. Otherwise the
    // text is taken to have grown at its end only, and the part already shown is not compared.
    if (shownPartial == 0 || partial.size() < shownPartial) {
        streamed->clear();
        cursor = QTextCursor(streamed->document());
        cursor.insertText(partial);
        QTextCharFormat muted;
        muted.setForeground(Theme::mutedForeground());
        cursor.insertText(cursorGlyph, muted);
    } else {
        // Only the new piece goes in, before the cursor glyph: the layout redoes the last lines only.
        cursor.movePosition(QTextCursor::End);
        // With "Hello" shown, the document holds 5 characters and the glyph's 2. The cursor steps
        // back from 7 to 5, and if the partial text is now 9 long, mid(5) puts its last 4
        // characters there, leaving the glyph at the end.
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::MoveAnchor, cursorGlyph.size());
        QTextCharFormat plain;
        // The piece carries its own colour, so it does not depend on the muted format of the glyph
        // it is placed next to.
        plain.setForeground(Theme::foreground());
        cursor.insertText(partial.mid(shownPartial), plain);
    }
    shownPartial = partial.size();
}

// Brings the whole composer in line with the model without touching the question's text. It runs
// on every draft change, so it stays cheap: no turn block is looked at.
void ChatPane::syncComposer() {
    const bool pending = model->pending().has_value();
    const bool blank = model->draft().trimmed().isEmpty();
    static_cast<QuestionField*>(field)->setPlaceholder(placeholder());
    sendButton->setVisible(!pending);
    sendButton->setEnabled(!blank);
    stopButton->setVisible(pending);
    stopButton->setEnabled(!model->saving());
    // A read-everything answer has two stops. Until it is hurried the button offers Stop Reading,
    // which asks for an answer from what was read; once hurried is set, the same button becomes
    // Stop Answering and cancels.
    const bool reading = model->readsEverything() && !model->hurried();
    stopButton->setToolTip(reading ? QStringLiteral("Stop Reading and answer from what's been found (Esc)")
                                   : QStringLiteral("Stop Answering (Esc)"));
    stopButton->setAccessibleName(reading ? QStringLiteral("Stop Reading") : QStringLiteral("Stop Answering"));
    // Hidden for a read-everything answer, where the first press of Stop already does this.
    answerNowButton->setVisible(model->hasHurry() && pending && !model->readsEverything());
    answerNowButton->setEnabled(!model->hurried());
    const bool on = answersFromDocuments();
    searchToggle->setVisible(!model->sources);
    searchToggle->setEnabled(!pending);
    // Setting the mark from code emits no clicked signal, so this does not call back into the
    // model.
    searchToggle->setChecked(on);
    searchToggle->setText(on ? QStringLiteral("Searching documents") : QStringLiteral("Search documents"));
    searchToggle->setIcon(
        symbolIcon(on ? QStringLiteral("checkmark.circle") : QStringLiteral("doc.text.magnifyingglass"),
                   on ? Theme::accent() : Theme::mutedForeground()));
    searchToggle->setAccessibleDescription(on ? QStringLiteral("On") : QStringLiteral("Off"));
    searchToggle->setToolTip(on ? QStringLiteral("Answering from your documents. Click to chat without them.")
                                : QStringLiteral("Chatting without your documents. Click to answer from them."));
    QColor tint = Theme::accent();
    tint.setAlphaF(0.1f);
    // A sheet set again restyles its widget though it is the same: only a changed one is set.
    const auto restyle = [](QWidget* widget, const QString& sheet) {
        if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
    };
    // The tint is written with HexArgb because the plain colour name leaves out the alpha, and the
    // pill would then be filled with the full accent.
    restyle(searchToggle, QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                         " border-radius: 14px; padding: 0 10px; }")
                              .arg((on ? Theme::accent() : Theme::mutedForeground()).name(),
                                   on ? tint.name(QColor::HexArgb) : QStringLiteral("transparent"),
                                   on ? QStringLiteral("transparent") : Theme::border().name()));
    disclaimer->setText(
        on ? QStringLiteral("Answers are written by the AI on this computer from your documents and can "
                            "be wrong. Check the cited sources.")
           : QStringLiteral("Answers are written by the AI on this computer without your documents and "
                            "can be wrong."));
    const bool focused = field->hasFocus();
    // The sheet names the box by its object name, so the border and background stay off the field
    // and buttons inside it. The name here must match the one set in the constructor.
    restyle(findChild<QFrame*>(QStringLiteral("askBox")),
            QStringLiteral("QFrame#askBox { background: %1; border: 1px solid %2; border-radius: 16px; }")
                .arg(Theme::background().name(), (focused ? Theme::accent() : Theme::strongBorder()).name()));
}

// followEnd is set by hand, as setValue emits nothing when the bar is already there. A block laid
// out after this call then still pulls the view down through rangeChanged.
void ChatPane::scrollToEnd() {
    followEnd = true;
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
}

void ChatPane::send() {
    const QString question = model->draft().trimmed();
    if (question.isEmpty()) return;
    // Return in the field still gets here while a question is pending, though the send button is
    // hidden. The draft is left as it is, so the question can be sent afterwards.
    if (model->pending()) {
        announce(this, QStringLiteral("Wait for the answer, or press Stop"));
        QApplication::beep();
        return;
    }
    // Emptied before the question is asked, so that anything the model puts in the draft while
    // asking is not wiped.
    model->setDraft(QString());
    scrollToEnd();
    // The question is asked in the next turn of the event loop, after the key or click is handled
    // and the field has been cleared. The model is the context and is captured by itself, so the
    // call doesn't need the pane to live on and is dropped if the model is gone.
    QTimer::singleShot(0, model, [model = model, question] { model->ask(question, false); });
}

} // namespace qor

#include "moc_ChatPane.cpp"
