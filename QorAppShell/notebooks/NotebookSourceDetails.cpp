/*
 * Describes one library document in a panel that is usable at once and completed later. The
 * constructor lays out what the row already holds, then hands the task layer a read of the card
 * and the full text. Inside that read, readable() turns the Markdown into plain lines and
 * excerpt() cuts a passage from them. The callback turns the passage into rich text through html()
 * and fills the two labels made for it. The text functions are static and touch no widget, which
 * is what lets them run within the read. popOver() wraps the same panel as a popup window.
 */
#include "notebooks/NotebookSourceDetails.h"

#include "appcore/AppTasks.h"
#include "appcore/LedgerText.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextTone.h"
#include "documentslist/PdfThumbnail.h"
#include "helpers/MarkdownText.h"

#include <cards/DocumentCard.h>
#include <store/ImportStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/documents/DocumentDetail.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

namespace {

// Carries the result of the read to the callback. An empty summary or a missing excerpt means that
// its label stays hidden.
struct Loaded {
    QString summary;
    std::optional<NotebookSourceDetails::Excerpt> excerpt;
};

// Positions of the grapheme boundaries of a text, so that counts are in characters as seen.
std::vector<qsizetype> boundaries(const QString& text) {
    // The list starts at 0 and ends at the text's length, so it has one entry more than there are
    // characters: "abc" gives 0, 1, 2, 3 and an empty text gives just 0. Positions are UTF-16
    // units, so an accented letter made of two units moves the next entry on by 2.
    std::vector<qsizetype> at{0};
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype next = clusters.toNextBoundary(); next != -1; next = clusters.toNextBoundary())
        if (next > 0) at.push_back(next);
    return at;
}

// Splitting on single spaces keeps the empty parts between double spaces, so joining gives back
// the same spacing: "BANK statement" becomes "Bank Statement".
QString capitalisedWords(const QString& text) {
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words)
        if (!word.isEmpty()) word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

QString shownDay(const std::optional<std::string>& day) {
    return payablesDisplayDate(day ? std::optional(QString::fromStdString(*day)) : std::nullopt);
}

QLabel* text(const QString& shown, const QFont& font, Theme::Color tone, QWidget* parent) {
    auto* label = new QLabel(shown, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    keepTextTone(label, tone);
    return label;
}

} // namespace

// The panel is a child of the anchor and also deletes itself on closing, so a caller must not hold
// on to the returned pointer past either event.
NotebookSourceDetails* NotebookSourceDetails::popOver(QWidget* anchor, std::shared_ptr<ImportStore> store,
                                                      LibraryRow row, const QString& query,
                                                      std::function<void(std::int64_t)> open) {
    auto* panel = new NotebookSourceDetails(std::move(store), std::move(row), query, std::move(open), anchor);
    // The popup flag makes a window of what would otherwise be a child widget inside the anchor.
    // It is also what makes isWindow() true when the loaded text arrives and the height is set
    // again.
    panel->setWindowFlags(Qt::Popup);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->adjustSize();
    const QPoint corner = anchor->mapToGlobal(QPoint(0, 0));
    // The call is written QWidget::width() because the class constant width hides the inherited
    // function. With the anchor at x 900 and a panel 340 wide, the left edge lands at 556 and the
    // right edge 4 pixels short of the anchor.
    panel->move(corner.x() - panel->QWidget::width() - 4, corner.y() - 12);
    panel->show();
    return panel;
}

// The button does nothing by itself: the caller connects its click, usually to popOver().
QToolButton* NotebookSourceDetails::detailsButton(const LibraryRow& row, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("notebook.sourceDetailsButton"));
    button->setIcon(symbolIcon(QStringLiteral("info.circle"), Theme::mutedForeground()));
    button->setAutoRaise(true);
    button->setFixedSize(24, 24);
    button->setToolTip(QStringLiteral("Show details"));
    // The document's name is part of the accessible name so that the buttons of a list can be told
    // apart when read aloud.
    button->setAccessibleName(QStringLiteral("Details for ") + QString::fromStdString(row.displayName()));
    return button;
}

// Works block by block and joins what is left with line breaks. Blocks that come out empty are
// dropped, so they leave no blank lines.
QString NotebookSourceDetails::readable(const QString& markdown) {
    // Plain string work: this runs on the task layer over the whole text, so no text document.
    static const QRegularExpression link(QStringLiteral("\\[([^\\]]*)\\]\\([^)]*\\)"));
    static const QRegularExpression marks(QStringLiteral("\\*\\*|__|`"));
    // A link is reduced to its label and then paired marks and backticks go: "See
    // [**Rent**](a.pdf)" becomes "See Rent". Single asterisks and underscores stay.
    const auto plain = [](QString line) { return line.replace(link, QStringLiteral("\\1")).remove(marks).trimmed(); };
    QStringList parts;
    for (const MarkdownText::Block& block : MarkdownText::blocks(markdown)) {
        if (const auto* table = std::get_if<MarkdownText::Table>(&block)) {
            // The first row supplies the column names, so this relies on a table block having at
            // least one row.
            const QStringList& header = table->rows.first();
            QStringList rows;
            // A table with one row is read from row 0, or its text would be lost. Otherwise row 0
            // only labels the others: the header Item, Cost over the row Rent, 900 gives "Item:
            // Rent, Cost: 900".
            for (qsizetype r = table->rows.size() == 1 ? 0 : 1; r < table->rows.size(); ++r) {
                QStringList cells;
                for (qsizetype c = 0; c < table->rows[r].size(); ++c) {
                    const QString cell = plain(table->rows[r][c]);
                    if (cell.isEmpty()) continue;
                    // Row 0 is not labelled with itself, and a cell beyond the last header column
                    // is shown without a name.
                    const QString name = r > 0 && c < header.size() ? plain(header[c]) : QString();
                    cells << (name.isEmpty() ? cell : name + QStringLiteral(": ") + cell);
                }
                if (!cells.isEmpty()) rows << cells.join(QStringLiteral(", "));
            }
            if (!rows.isEmpty()) parts << rows.join(QStringLiteral("; "));
        } else {
            // Block types without a text member yield an empty string, which the check below
            // drops. A new block type that keeps its words in another member would vanish here
            // without a compile error.
            const QString text = std::visit(
                [](const auto& each) {
                    if constexpr (requires { each.text; }) return each.text;
                    return QString();
                },
                block);
            if (const QString shown = plain(text); !shown.isEmpty()) parts << shown;
        }
    }
    return parts.join(QLatin1Char('\n'));
}

// The order here is the order on the panel, and a missing field simply gives no line.
QStringList NotebookSourceDetails::facts(const LibraryRow& row) {
    QStringList lines;
    if (row.type) lines << capitalisedWords(QString::fromStdString(*row.type));
    if (row.date) lines << shownDay(row.date);
    // Only the cents are passed on, with no currency, so a total in another currency is left out.
    if (row.isHomeCurrency() && row.totalCents) lines << ledgerMoneyText(*row.totalCents, false);
    if (row.pages) lines << (*row.pages == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(*row.pages));
    if (row.dueDate) lines << QStringLiteral("Due ") + shownDay(row.dueDate);
    if (row.expiresAt)
        lines << QString::fromUtf8(Expiry::title(Expiry::parse(row.expiresKind)).data()) + QLatin1Char(' ') +
                     shownDay(row.expiresAt);
    if (row.startsAt) lines << QStringLiteral("Subscription starts ") + shownDay(row.startsAt);
    return lines;
}

// Returns nothing for blank text, and also when words are given but none occurs; the constructor
// relies on the second case to choose its fallback. Lengths are counted in visible characters
// while QString positions are UTF-16 units, so the boundary list translates between them.
std::optional<NotebookSourceDetails::Excerpt> NotebookSourceDetails::excerpt(const QString& whole,
                                                                             const QStringList& words) {
    // Every run of white space, including the line breaks readable() puts between blocks, becomes
    // one space, so the excerpt reads as a single passage.
    const QString folded =
        whole.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    if (folded.isEmpty()) return std::nullopt;
    const std::vector<qsizetype> at = boundaries(folded);
    const qsizetype characters = static_cast<qsizetype>(at.size()) - 1;
    // Finds the character that contains a given unit. With boundaries 0, 2, 3, unit 1 lies inside
    // the first character and gives index 0.
    const auto index = [&](qsizetype unit) {
        return static_cast<qsizetype>(std::upper_bound(at.begin(), at.end(), unit) - at.begin()) - 1;
    };
    // Without words the excerpt is the beginning of the text. Exactly 200 characters are shown
    // whole; the ellipsis appears from 201.
    if (words.isEmpty()) {
        if (characters <= excerptCharacters) return Excerpt{folded, {}};
        return Excerpt{folded.left(at[excerptCharacters]) + QStringLiteral("…"), {}};
    }
    // The match nearest the start of the text wins, whatever the order of the words.
    std::optional<qsizetype> earliest;
    for (const QString& word : words) {
        const qsizetype found = folded.indexOf(word, 0, Qt::CaseInsensitive);
        if (found >= 0 && (!earliest || found < *earliest)) earliest = found;
    }
    if (!earliest) return std::nullopt;
    const qsizetype first = index(*earliest);
    // The window opens 80 characters before the match and runs for up to 200. A match at character
    // 300 of 1000 shows 220 to 420, one at 50 shows 0 to 200, and one at 950 shows 870 to 1000.
    const qsizetype start = std::max<qsizetype>(0, first - excerptLead);
    const qsizetype end = std::min(characters, start + excerptCharacters);
    Excerpt made;
    if (start > 0) made.text = QStringLiteral("…");
    made.text += folded.mid(at[start], at[end] - at[start]);
    if (end < characters) made.text += QStringLiteral("…");
    // The search runs over the finished text, so the ranges already allow for a leading ellipsis.
    // The empty-word test is needed because a step of zero would never end the loop.
    for (const QString& word : words) {
        for (qsizetype from = made.text.indexOf(word, 0, Qt::CaseInsensitive); from >= 0 && !word.isEmpty();
             from = made.text.indexOf(word, from + word.size(), Qt::CaseInsensitive))
            made.marked.emplace_back(from, word.size());
    }
    // The ranges were gathered word by word, but html() walks the text once from left to right and
    // needs them by position.
    std::sort(made.marked.begin(), made.marked.end());
    return made;
}

// Each piece is escaped before the bold tags go round it, so angle brackets in a document show as
// characters and are not read as markup.
QString NotebookSourceDetails::html(const Excerpt& shown) {
    QString out;
    qsizetype at = 0;
    for (const auto& [start, length] : shown.marked) {
        // Overlapping ranges are not nested. With "tax" and "taxes" both marked at 0, the shorter
        // sorts first and is made bold, and the longer one is skipped.
        if (start < at) continue;
        out += shown.text.mid(at, start - at).toHtmlEscaped() + QStringLiteral("<b>") +
               shown.text.mid(start, length).toHtmlEscaped() + QStringLiteral("</b>");
        at = start + length;
    }
    return out + shown.text.mid(at).toHtmlEscaped();
}

NotebookSourceDetails::NotebookSourceDetails(std::shared_ptr<ImportStore> store, LibraryRow row, const QString& query,
                                             std::function<void(std::int64_t)> open, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("notebook.sourceDetails"));
    setFixedWidth(width);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    // This is the last use of the store here. The text below is read through the ImportStore that
    // the task layer passes in.
    firstPage = new PdfThumbnail(std::move(store), row.sha256, false, this);
    header->addWidget(firstPage, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(
        text(QString::fromStdString(row.displayName()), appFont(14, QFont::DemiBold), Theme::Color::foreground, this));
    for (const QString& fact : facts(row))
        lines->addWidget(text(fact, appCaptionFont(), Theme::Color::mutedForeground, this));
    lines->addStretch();
    header->addLayout(lines, 1);
    column->addLayout(header);
    auto* summary = text(QString(), appBodyFont(), Theme::Color::foreground, this);
    summary->setObjectName(QStringLiteral("notebook.sourceSummary"));
    summary->hide();
    column->addWidget(summary);
    // One label serves three purposes in turn: the loading note, then either the excerpt or the
    // failure message.
    state = text(QStringLiteral("Loading details"), appCaptionFont(), Theme::Color::mutedForeground, this);
    state->setObjectName(QStringLiteral("notebook.sourceExcerpt"));
    column->addWidget(state);
    auto* openButton = makeButton(QStringLiteral("Open Document"), ButtonVariant::outline, true, this);
    openButton->setObjectName(QStringLiteral("notebook.addSources.open"));
    // The row's id and the callback are copied, as the constructor's arguments are gone by the
    // time of a click. An empty callback makes the button do nothing.
    connect(openButton, &QPushButton::clicked, this, [open, id = row.id] {
        if (open) open(id);
    });
    column->addWidget(openButton, 0, Qt::AlignLeft);

    const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The first function captures plain values and no widget, as it runs on the task layer.
    // Everything that touches the panel belongs in the second.
    AppTasks::shared().library(
        this,
        [id = row.id, words](ImportStore& library) {
            const std::optional<DocumentDetail> detail = library.rows().documentDetail(id);
            const QString whole = readable(QString::fromStdString(library.chunks().documentText(id)));
            Loaded found;
            if (detail && detail->card) found.summary = QString::fromStdString(detail->card->summary);
            found.excerpt = excerpt(whole, words);
            // The beginning of the text is a last resort, used when no searched word occurs and
            // the card has no summary. If there is a summary, it stands alone.
            if (!found.excerpt && found.summary.isEmpty()) found.excerpt = excerpt(whole, {});
            return found;
        },
        [this, summary](const Outcome<Loaded>& outcome) {
            // Set before the outcome is looked at, so loaded() means that the read has ended, not
            // that it succeeded.
            done = true;
            if (!outcome.ok()) return state->setText(QStringLiteral("The details couldn't be loaded."));
            summary->setText(outcome.value().summary);
            // Caps the summary at eight lines: with a line spacing of 18 pixels that is 146.
            summary->setMaximumHeight(summary->fontMetrics().lineSpacing() * 8 + 2);
            summary->setVisible(!outcome.value().summary.isEmpty());
            // An excerpt without marked words holds no tags, only escaped characters, which
            // QLabel's automatic detection could take for plain text and show as written.
            state->setTextFormat(Qt::RichText);
            state->setText(outcome.value().excerpt ? html(*outcome.value().excerpt) : QString());
            state->setVisible(outcome.value().excerpt.has_value());
            // A window keeps the height it was given for "Loading details": its wrapped lines would
            // share what is left, each cut across. It takes the height its text needs now.
            if (isWindow()) adjustSize();
        });
}

} // namespace qor

#include "moc_NotebookSourceDetails.cpp"
