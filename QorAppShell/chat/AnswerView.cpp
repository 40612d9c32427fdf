/*
 * Shows one chat turn as a column: the answer's text and tables, the sources it cites, a line for
 * sources still being read, and the actions under it. The constructor first picks the cited
 * sources, and both the links in the text and the source list are built from that one choice.
 * Markers such as "[2]" become links whose clicks come back through handleLink, which opens the
 * matching source card or hands a web address to the desktop. The builders add to the layout
 * already set on the widget they are given, so that layout has to exist before they run.
 */
#include "chat/AnswerView.h"

#include "appearance/Announce.h"
#include "appearance/TextTone.h"
#include "appearance/AppStyle.h"
#include "chat/ChatModel.h"
#include "controls/FlowLayout.h"
#include "helpers/MarkdownText.h"
#include "helpers/Pasteboard.h"
#include "chat/ReadingLine.h"
#include "chat/SourceCards.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"

#include <services/Inflected.h>

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace qor {

namespace {

// Compiled once and used by both citedSources and insertLinked, so the list and the links agree on
// what a marker is. "[12]" matches and captures "12"; "[a]" and "[ 1]" don't match.
const QRegularExpression& markerPattern() {
    static const QRegularExpression marker(QStringLiteral("\\[(\\d+)\\]"));
    return marker;
}

// Digits too many for 64 bits give nullopt instead of a wrong number, so such a marker cites
// nothing and stays plain text.
std::optional<std::int64_t> markerNumber(const QString& digits) {
    bool ok = false;
    const qlonglong number = digits.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return number;
}

// Counts what a reader sees as characters, not UTF-16 units: an "e" followed by a combining accent
// is 1, and so is an emoji made of two units. An empty text gives 0.
qsizetype characters(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) ++count;
    return count;
}

// Inline Markdown with the blanks at both ends kept: the parser would drop them beside a marker.
void insertSpaced(QTextCursor& cursor, const QString& text, const QTextCharFormat& plain) {
    // For " paid " start becomes 1 and end 5: the blank, the parsed "paid", then the blank. In a
    // text of blanks only, start reaches the end and the second loop stops at once, so the blanks
    // are written once, by left(start).
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].isSpace()) ++start;
    while (end > start && text[end - 1].isSpace()) --end;
    cursor.setCharFormat(plain);
    cursor.insertText(text.left(start));
    if (end > start) MarkdownText::insertInline(cursor, text.mid(start, end - start));
    // Set again because the inline Markdown may have left the cursor in another format, such as
    // bold, which the closing blanks would take on.
    cursor.setCharFormat(plain);
    cursor.insertText(text.mid(end));
}

// A read-only text as tall as its content at the width it is given, whose links come to the view.
// QUrl reads a numeric host as an IPv4 address, so links are handed on as the document holds them.
class PartText : public QTextBrowser {
public:
    // The browser must not follow links itself, or a click would try to load the address in place
    // of the answer. With setOpenLinks(false) it only emits anchorClicked, and the handler below
    // passes the link on.
    PartText(std::function<void(const QString&)> link, QWidget* parent) : QTextBrowser(parent) {
        setOpenLinks(false);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTextInteractionFlags(Qt::TextBrowserInteraction);
        // A layout asks for heightForWidth only when the size policy says so. Both scroll bars are
        // off, so a part given too little height would have its end cut off.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        viewport()->setAutoFillBackground(false);
        keepThemedSheet(this, [] {
            return QStringLiteral("QTextBrowser { background: transparent; color: %1; }")
                .arg(Theme::foreground().name());
        });
        document()->setDocumentMargin(0);
        setObjectName(QStringLiteral("ask.answer"));
        setAccessibleDescription(QStringLiteral("Sources are listed below the answer"));
        // The link is sought in order: the one noted by the mouse release, then the one under the
        // text cursor, which covers the keyboard, and last the url itself. The noted link is taken
        // out as it is read, so it serves one click.
        connect(this, &QTextBrowser::anchorClicked, this, [this, link = std::move(link)](const QUrl& url) {
            QString href = std::exchange(clicked, QString());
            if (href.isEmpty()) href = textCursor().charFormat().anchorHref();
            link(href.isEmpty() ? url.toString() : href);
        });
    }
    // Measured on a copy of the written text, at the width the layout offers in its own pass: a
    // height set once the text was resized came a pass late, and for that frame the rows under it
    // were squeezed, a source card's "View Document" over the card's border.
    void fit() {
        // The copy is a snapshot, so fit() has to run again after any later change to the text, or
        // the height stays that of the old one. Setting a width on the copy leaves the shown
        // document's own layout alone.
        measured.reset(document()->clone());
        // Tab stops on the text only where it has links to walk: a text without one gives the
        // keyboard nothing to do and shows no focus, an unseen stop between the answer's buttons.
        setFocusPolicy(hasLinks() ? Qt::StrongFocus : Qt::ClickFocus);
        updateGeometry();
    }
    // Walks every fragment of every block, those in table cells included, and stops at the first
    // link.
    bool hasLinks() const {
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
                if (fragment.fragment().charFormat().isAnchor()) return true;
        return false;
    }
    bool hasHeightForWidth() const override { return true; }
    // Until fit() has made the copy, the base class answers. The cast drops any fraction of the
    // height, and the 2 added pixels more than make up for it.
    int heightForWidth(int width) const override {
        if (!measured) return QTextBrowser::heightForWidth(width);
        measured->setTextWidth(width);
        return static_cast<int>(measured->size().height()) + 2;
    }
    // Before the first layout the widget may have no width, and 600 then stands in so the hint
    // still has a sensible height.
    QSize sizeHint() const override {
        return {QTextBrowser::sizeHint().width(), heightForWidth(width() > 0 ? width() : 600)};
    }

protected:
    // The link is noted before the base class runs, because that call emits anchorClicked. It is
    // cleared afterwards, so a release that activates nothing leaves no old link for a later key
    // press to open.
    void mouseReleaseEvent(QMouseEvent* event) override {
        clicked = anchorAt(event->position().toPoint());
        QTextBrowser::mouseReleaseEvent(event);
        clicked.clear();
    }

private:
    // The link under the mouse as the document holds it, set only while a release is being
    // handled.
    QString clicked;
    // The copy heightForWidth measures on; null until fit() has run.
    std::unique_ptr<QTextDocument> measured;
};

} // namespace

AnswerView::AnswerView(ChatTurn t, ChatModel* m, std::function<void(std::int64_t)> o, QStringList f,
                       std::function<void(const QString&)> fo, QWidget* parent)
    : QWidget(parent), turn(std::move(t)), model(m), open(std::move(o)), followUps(std::move(f)),
      follow(std::move(fo)) {
    // Must come before buildParts and buildSources, which both read it: a marker becomes a link
    // only if its source is in this list.
    shown = citedSources(turn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(10);
    buildParts(this);
    buildSources(this);
    std::vector<SourceRead> reading;
    // Citations that carry a reading state are gathered apart from the cited ones, so one can be
    // in both lists.
    for (const Citation& citation : turn.citations)
        if (citation.reading) reading.push_back(*citation.reading);
    layout->addWidget(new ReadingLine(reading, this));
    buildActions(this);
}

// Each text or table gets a PartText of its own, added in the order of the answer.
void AnswerView::buildParts(QWidget* holder) {
    std::set<std::int64_t> cited;
    for (const Citation& citation : shown) cited.insert(citation.number);
    QTextCharFormat plain;
    plain.setFont(appBodyFont());
    for (const Part& part : parts(QString::fromStdString(turn.answer))) {
        auto* view = new PartText([this](const QString& href) { handleLink(href); }, holder);
        view->document()->setDefaultFont(appBodyFont());
        QTextCursor cursor(view->document());
        if (const auto* text = std::get_if<Text>(&part)) {
            const QStringList lines = text->text.split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < lines.size(); ++i) {
                // A new document already has one empty block, so the first line uses it and only
                // the later ones add a block. This keeps an empty line from appearing on top.
                if (i > 0) cursor.insertBlock();
                insertLinked(cursor, lines[i], cited);
            }
        } else {
            const auto& rows = std::get<Table>(part).rows;
            qsizetype columns = 0;
            // The widest row sets the number of columns. With rows of 3 and 2 cells the table has
            // 3 columns, and the last cell of the second row stays empty.
            for (const QStringList& row : rows) columns = std::max(columns, row.size());
            QTextTableFormat format;
            format.setCellPadding(4);
            format.setCellSpacing(0);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderBrush(Theme::border());
            QTextTable* table = cursor.insertTable(static_cast<int>(rows.size()), static_cast<int>(columns), format);
            for (qsizetype r = 0; r < rows.size(); ++r) {
                for (qsizetype c = 0; c < rows[r].size(); ++c) {
                    QTextCursor cell = table->cellAt(static_cast<int>(r), static_cast<int>(c)).firstCursorPosition();
                    insertLinked(cell, rows[r][c], cited);
                }
            }
        }
        // Only now is the text complete; fitted earlier, the part would be measured without it.
        view->fit();
        holder->layout()->addWidget(view);
    }
}

// Up to 3 sources are listed openly under a plain header line. From 4 on the header is a button
// that folds the list, which starts hidden. Both headers carry the same object name, so either is
// found by it.
void AnswerView::buildSources(QWidget* holder) {
    const int count = static_cast<int>(shown.size());
    const QString header = sourcesHeader(turn, count);
    const QString icon =
        turn.wasSearched() ? QStringLiteral("doc.text.magnifyingglass") : QStringLiteral("bubble.left");
    if (count > 3) {
        sourcesToggle = new QToolButton(holder);
        sourcesToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        sourcesToggle->setAutoRaise(true);
        sourcesToggle->setFont(appCaptionFont());
        sourcesToggle->setMinimumHeight(24);
        sourcesToggle->setText(header);
        sourcesToggle->setAccessibleName(header);
        keepThemedSheet(sourcesToggle, [] {
            return QStringLiteral("QToolButton { color: %1; border: none; }").arg(Theme::mutedForeground().name());
        });
        connect(sourcesToggle, &QToolButton::clicked, this, &AnswerView::toggleSources);
        holder->layout()->addWidget(sourcesToggle);
    } else {
        auto* label = new ToneLabel(
            header, appCaptionFont(), [] { return Theme::mutedForeground(); }, holder);
        label->setAccessibleName(header);
        auto* row = new QWidget(holder);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* symbol = new QLabel(row);
        symbol->setPixmap(symbolPixmap(icon, Theme::mutedForeground(), 12, devicePixelRatioF()));
        line->addWidget(symbol);
        line->addWidget(label, 1);
        row->setObjectName(QStringLiteral("ask.madeFrom"));
        holder->layout()->addWidget(row);
    }
    if (sourcesToggle) sourcesToggle->setObjectName(QStringLiteral("ask.madeFrom"));
    // With nothing to list only the header stays and sources is not created, which is why its
    // users test it first.
    if (count == 0) return;
    sources = new SourceList(shown, QString::fromStdString(turn.question), open, holder);
    holder->layout()->addWidget(sources);
    sources->setVisible(count <= 3);
    if (sourcesToggle) drawToggle();
}

// Without a toggle the list stays visible whatever listOpen says, as there would be no button to
// bring it back.
void AnswerView::toggleSources() {
    listOpen = !listOpen;
    if (sources) sources->setVisible(listOpen || !sourcesToggle);
    if (sourcesToggle) drawToggle();
}

// Reads listOpen, so it is called after each change of it. Both callers make sure the toggle
// exists.
void AnswerView::drawToggle() {
    sourcesToggle->setIcon(symbolIcon(listOpen ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                      Theme::mutedForeground()));
    sourcesToggle->setToolTip(listOpen ? QStringLiteral("Hide the sources") : QStringLiteral("Show the sources"));
    sourcesToggle->setAccessibleDescription(listOpen ? QStringLiteral("Sources shown")
                                                     : QStringLiteral("Sources hidden"));
}

// Adds the offer to search, the row with the copy button, and the follow-up questions, in that
// order.
void AnswerView::buildActions(QWidget* holder) {
    if (offersSearch()) {
        auto* search = new QPushButton(symbolIcon(QStringLiteral("doc.text.magnifyingglass"), Theme::accent()),
                                       QStringLiteral("Search my documents"), holder);
        search->setObjectName(QStringLiteral("ask.searchOffer"));
        search->setFont(appFont(12, QFont::Medium));
        search->setMinimumHeight(28);
        search->setToolTip(QStringLiteral("Turn on Search documents and ask this again"));
        keepThemedSheet(search, [] {
            return QStringLiteral(
                       "QPushButton { color: %1; border: 1px solid %2; border-radius: 6px; padding: 0 10px; }")
                .arg(Theme::accent().name(), Theme::border().name());
        });
        connect(search, &QPushButton::clicked, this, &AnswerView::searchAgain);
        holder->layout()->addWidget(search);
        // Without an alignment the vertical layout could stretch the button across the width of
        // the answer.
        static_cast<QVBoxLayout*>(holder->layout())->setAlignment(search, Qt::AlignLeft);
    }
    auto* actions = new QWidget(holder);
    auto* flow = new FlowLayout(12, actions);
    flow->setContentsMargins(0, 0, 0, 0);
    copyButton = new QToolButton(actions);
    copyButton->setObjectName(QStringLiteral("ask.copy"));
    copyButton->setAutoRaise(true);
    copyButton->setMinimumSize(28, 28);
    copyButton->setIcon(symbolIcon(QStringLiteral("square.on.square"), Theme::mutedForeground()));
    copyButton->setToolTip(QStringLiteral("Copy answer"));
    copyButton->setAccessibleName(QStringLiteral("Copy Answer"));
    copyButton->setFont(appFont(12, QFont::Medium));
    connect(copyButton, &QToolButton::clicked, this, &AnswerView::copyAnswer);
    flow->addWidget(copyButton);
    // Kept so that addAction can put further buttons beside the copy button.
    actionRow = flow;
    holder->layout()->addWidget(actions);
    // Turns the button back from the word "Copied" to its icon after 1.5 seconds. copied() reads
    // the same timer, so the text and that answer change together.
    copyReset = new QTimer(this);
    copyReset->setSingleShot(true);
    copyReset->setInterval(1500);
    connect(copyReset, &QTimer::timeout, this, [this] {
        copyButton->setText(QString());
        copyButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    });
    if (followUps.isEmpty()) return;
    auto* chips = new QWidget(holder);
    chips->setObjectName(QStringLiteral("ask.followUps"));
    auto* row = new FlowLayout(6, chips);
    row->setContentsMargins(0, 2, 0, 0);
    for (const QString& question : followUps) {
        auto* chip = new QPushButton(question, chips);
        chip->setFont(appCaptionFont());
        chip->setMinimumHeight(24);
        chip->setCursor(Qt::PointingHandCursor);
        keepThemedSheet(chip, [] {
            return QStringLiteral(
                       "QPushButton { color: %1; border: 1px solid %2; border-radius: 12px; padding: 4px 10px; }"
                       "QPushButton:hover { background: %3; border-color: %4; }")
                .arg(Theme::mutedForeground().name(), Theme::border().name(), Theme::muted().name(),
                     Theme::accent().name());
        });
        // The question is captured by value, because the click comes long after the loop's
        // reference is gone. An empty follow function makes the chip do nothing.
        connect(chip, &QPushButton::clicked, this, [this, question] {
            if (follow) follow(question);
        });
        row->addWidget(chip);
    }
    holder->layout()->addWidget(chips);
}

// Usable once buildActions has made the row. The button becomes a child of the row's widget, which
// then owns it.
void AnswerView::addAction(QWidget* action) {
    action->setParent(actionRow->parentWidget());
    actionRow->addWidget(action);
}

// With markers in the answer, only citations with those numbers are kept, in the order of the turn
// and not of the text. For "[3] and [1], [3]" and citations 1, 2 and 3, the result is 1 and 3.
// Without a readable marker, all citations are kept except those with a reading state.
std::vector<Citation> AnswerView::citedSources(const ChatTurn& turn) {
    std::set<std::int64_t> numbers;
    const QString answer = QString::fromStdString(turn.answer);
    for (auto it = markerPattern().globalMatch(answer); it.hasNext();)
        if (const auto number = markerNumber(it.next().captured(1))) numbers.insert(*number);
    std::vector<Citation> shown;
    for (const Citation& citation : turn.citations)
        if (numbers.empty() ? !citation.reading : numbers.contains(citation.number)) shown.push_back(citation);
    return shown;
}

// Cuts the answer at each spending header. "Hello", then the header with its table up to a blank
// line, then "Bye" gives a Text, a Table and a Text. Texts are trimmed and empty ones left out, so
// a table at the very start has no blank part above it.
QList<AnswerView::Part> AnswerView::parts(const QString& answer) {
    QList<Part> result;
    QString rest = answer;
    for (;;) {
        const qsizetype header = rest.indexOf(spendingHeader);
        if (header < 0) break;
        if (const QString before = rest.left(header).trimmed(); !before.isEmpty()) result.append(Text{before});
        qsizetype blank = rest.indexOf(QStringLiteral("\n\n"), header);
        // A table that ends the answer has no blank line after it and runs to the end of the text.
        if (blank < 0) blank = rest.size();
        const QList<MarkdownText::Block> blocks = MarkdownText::blocks(rest.mid(header, blank - header));
        if (!blocks.isEmpty())
            if (const auto* table = std::get_if<MarkdownText::Table>(&blocks.first()))
                result.append(Table{table->rows});
        rest = rest.mid(blank);
    }
    if (const QString last = rest.trimmed(); !last.isEmpty()) result.append(Text{last});
    return result;
}

// In "Paid [2] today" the marker runs from 5 to 8, so "Paid " goes in, then the marker, then "
// today". Text between markers passes through insertSpaced, which keeps those blanks, while the
// marker itself skips the Markdown parser.
void AnswerView::insertLinked(QTextCursor& cursor, const QString& text, const std::set<std::int64_t>& cited) {
    const QTextCharFormat plain = cursor.charFormat();
    qsizetype at = 0;
    for (auto it = markerPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        insertSpaced(cursor, text.mid(at, match.capturedStart() - at), plain);
        const auto number = markerNumber(match.captured(1));
        QTextCharFormat marker = plain;
        // A number without a shown source stays ordinary text, so no link leads to a card that
        // isn't there.
        if (number && cited.contains(*number)) {
            marker.setAnchor(true);
            // citationNumber reads this form back, so the scheme and the number's form have to
            // change in both places.
            marker.setAnchorHref(QStringLiteral("%1://%2").arg(citeScheme).arg(*number));
            marker.setFont(appFont(12, QFont::DemiBold));
            marker.setForeground(Theme::accent());
            marker.setToolTip(QStringLiteral("Source %1").arg(*number));
        }
        cursor.setCharFormat(marker);
        cursor.insertText(match.captured());
        at = match.capturedEnd();
    }
    insertSpaced(cursor, text.mid(at), plain);
    cursor.setCharFormat(plain);
}

std::optional<std::int64_t> AnswerView::citationNumber(const QString& href) {
    static const QRegularExpression link(QStringLiteral("^quorrel-cite://([+-]?[0-9]+)$"));
    const QRegularExpressionMatch match = link.match(href);
    if (!match.hasMatch()) return std::nullopt;
    return markerNumber(match.captured(1));
}

// Only these two schemes are handed to the desktop. Links with others, such as "file" or "mailto",
// and those with no scheme do nothing when clicked.
bool AnswerView::isWebLink(const QString& href) {
    const QString scheme = QUrl(href).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void AnswerView::handleLink(const QString& href) {
    if (const auto number = citationNumber(href)) {
        // A folded list is opened first, or the card would be shown inside a hidden list.
        if (sourcesToggle && !listOpen) toggleSources();
        // Put off until the event loop runs again, after the click has been handled and the list
        // made visible. With this view as its context, the call is dropped if the view is deleted
        // before then.
        QTimer::singleShot(0, this, [this, number = *number] {
            // Only a card that isn't the shown one is toggled, so a second click on the same
            // marker leaves its card open.
            if (sources && sources->shown() != number) sources->toggleCard(number);
        });
        return;
    }
    if (isWebLink(href)) QDesktopServices::openUrl(QUrl(href));
}

std::optional<std::int64_t> AnswerView::shownCard() const { return sources ? sources->shown() : std::nullopt; }

// Gives nothing for an answer under 50 characters, and otherwise one to three questions. The
// general "Tell me more" is added only while there are two or fewer, so an answer over 200
// characters with amounts and dates gets the three particular ones alone.
QStringList AnswerView::suggestedFollowUps(const QString& answer) {
    const qsizetype length = characters(answer);
    if (length < 50) return {};
    QStringList questions;
    // Amounts of the languages the library reads count too: "€12,30", "122,85 EUR".
    static const QRegularExpression amount(QStringLiteral("[$€£][\\d,.]+|\\d+\\.\\d{2}|\\d+,\\d{2}\\b"));
    static const QRegularExpression month(QStringLiteral("\\d{4}[-/]\\d{2}"));
    static const QRegularExpression monthWord(
        QStringLiteral("\\b(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // A day printed "31.03.2025" is a date, not the amount "31.03": an answer giving one day is not
    // offered a comparison of amounts, and is offered its timeline as a year-month date is.
    static const QRegularExpression dottedDay(QStringLiteral("\\b\\d{1,2}\\.\\d{1,2}\\.\\d{4}\\b"));
    // Only the search for amounts uses this copy; the date patterns read the answer as it is.
    // "Paid 12.50 on 31.03.2025" becomes "Paid 12.50 on -" and still counts as having an amount,
    // while "Due 31.03.2025" no longer does.
    QString withoutDays = answer;
    withoutDays.replace(dottedDay, QStringLiteral("-"));
    if (amount.match(withoutDays).hasMatch()) questions << QStringLiteral("Can you compare these amounts?");
    if (month.match(answer).hasMatch() || monthWord.match(answer).hasMatch() || dottedDay.match(answer).hasMatch())
        questions << QStringLiteral("Show me a timeline of these events");
    if (length > 200) questions << QStringLiteral("Summarize the key findings");
    if (questions.size() <= 2) questions << QStringLiteral("Tell me more about this");
    return questions;
}

// Tells three cases apart: not searched, searched with no source to show, and searched with
// sources. The count matters only in the last, where inflected() fits the noun to it.
QString AnswerView::sourcesHeader(const ChatTurn& turn, int count) {
    if (!turn.wasSearched()) return QStringLiteral("General answer · your documents weren't searched");
    if (count == 0) return QStringLiteral("Searched your documents");
    return QStringLiteral("From your documents · ") +
           QString::fromStdString(inflected("^[%lld source](inflect: true)", static_cast<long long>(count)));
}

// Offers the search only under the newest turn, when the switch is off, nothing is pending, and
// the answer itself mentions "Search documents". The test for an empty list must stay ahead of
// back(), which needs at least one turn. Read while the view is built, so a later change of the
// model doesn't add or remove the button.
bool AnswerView::offersSearch() const {
    if (turn.wasSearched() || !model || model->searchesDocuments() || model->pending()) return false;
    if (model->turns().empty() || model->turns().back().id != turn.id) return false;
    return QString::fromStdString(turn.answer).contains(QStringLiteral("Search documents"), Qt::CaseInsensitive);
}

void AnswerView::searchAgain() {
    if (!model || model->pending()) return;
    model->setSearchesDocuments(true);
    // The question and the model pointer are copied because this view may be gone by the time the
    // call runs. The model is the context, so the call is dropped if the model is deleted first.
    // Another question may have started meanwhile, hence the second look at pending().
    QTimer::singleShot(0, model, [model = model, question = QString::fromStdString(turn.question)] {
        if (!model->pending()) model->ask(question, false);
    });
}

// Copies the answer as written, with its Markdown and its "[n]" markers. Copying again while
// "Copied" is showing starts the 1.5 seconds anew.
void AnswerView::copyAnswer() {
    copyToPasteboard(QString::fromStdString(turn.answer));
    copyButton->setText(QStringLiteral("Copied"));
    copyButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    keepTextTone(copyButton, Theme::Color::success);
    announce(this, QStringLiteral("Copied"));
    copyReset->start();
}

// The running timer is the state itself, so no separate flag can disagree with it. Before
// buildActions has made the timer, the answer is false.
bool AnswerView::copied() const { return copyReset && copyReset->isActive(); }

} // namespace qor

#include "moc_AnswerView.cpp"
