#include "chat/SourceCards.h"

#include "appearance/AppStyle.h"
#include "appearance/RetireWidget.h"
#include "appearance/TextTone.h"
#include "appcore/AppTasks.h"
#include "chat/ChatModel.h"
#include "documentpage/DocumentPageModel.h"
#include "appearance/SymbolLabel.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"

#include <answers/CitationFind.h>
#include <store/ImportStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/documents/DocumentStore.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

namespace {

void styleLink(QPushButton* button, const QString& symbol) {
    button->setIcon(symbolIcon(symbol, Theme::accent()));
    button->setFlat(true);
    button->setFont(appCaptionFont());
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(28);
    keepThemedSheet(button, [] {
        return QStringLiteral("QPushButton { border: none; color: %1; text-align: left; padding: 0 4px; }"
                              "QPushButton:focus { outline: 1px solid %1; }")
            .arg(Theme::accent().name());
    });
}

QPushButton* linkButton(const QString& title, const QString& symbol, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    styleLink(button, symbol);
    return button;
}

// A source's row: its whole text when there is room, else elided at the right, so that a long
// section path never makes the answer wider than the pane.
class SourceRow : public QPushButton {
public:
    // A push button's width hint is its least; this one shrinks to its minimum hint.
    explicit SourceRow(QWidget* parent) : QPushButton(parent) {
        setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    }
    void setFullText(const QString& text) {
        full = text;
        measure();
    }
    // Measured once with the whole text: a hint taken with an elided one would be the style's
    // least button width, not the text's, and elide the row further at each pass.
    QSize sizeHint() const override { return whole; }
    QSize minimumSizeHint() const override { return {std::min(whole.width(), 96), whole.height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QPushButton::resizeEvent(event);
        fit();
    }
    void changeEvent(QEvent* event) override {
        QPushButton::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) measure();
    }

private:
    void measure() {
        setText(full);
        whole = QPushButton::sizeHint();
        updateGeometry();
        fit();
    }
    // Whole wherever the whole hint fits: the sheet's font may draw wider than fontMetrics says.
    void fit() {
        const int frame = whole.width() - fontMetrics().horizontalAdvance(full);
        const QString elided = width() >= whole.width()
                                   ? full
                                   : fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, width() - frame));
        if (elided != text()) setText(elided);
    }
    QString full;
    QSize whole;
};

// The passage with its bar along the left in the accent at 30%, drawn here and read at each
// paint: a border of the label's own sheet took the bar's room but was never drawn.
class PassageLabel : public QLabel {
public:
    explicit PassageLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setContentsMargins(barWidth + 10, 0, 0, 0);
        connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QColor bar = Theme::accent();
        bar.setAlphaF(0.3f);
        QPainter(this).fillRect(QRect(0, 0, barWidth, height()), bar);
    }

private:
    static constexpr int barWidth = 2;
};

// What the find bar can find of the passage on its page: the page's read lines, without the
// descriptions of its pictures, which are read but not printed.
std::optional<QString> findText(ImportStore& store, const Citation& citation, const QString& passage,
                                std::int64_t page) {
    const std::vector<std::string> pages = store.documents().pageTexts(citation.documentID);
    if (page < 0 || static_cast<std::size_t>(page) >= pages.size()) return std::nullopt;
    std::string printed;
    for (const QString& line : QString::fromStdString(pages[static_cast<std::size_t>(page)]).split(QLatin1Char('\n')))
        if (!line.startsWith(QStringLiteral("[picture] "))) printed += line.toStdString() + "\n";
    std::optional<std::string> preferred;
    if (const auto text = ChatModel::findText(citation, passage)) preferred = text->toStdString();
    // The quotes first, as the lines the answer rests on; then the passage they were taken from.
    auto found = CitationFind::onPage(preferred, passage.toStdString(), printed);
    if (!found) found = CitationFind::onPage(std::nullopt, citation.text, printed);
    if (!found) return std::nullopt;
    return QString::fromStdString(*found);
}

} // namespace

CitationCard::CitationCard(Citation c, const QString& question, std::function<void(std::int64_t)> o, QWidget* parent)
    : QFrame(parent), citation(std::move(c)), open(std::move(o)) {
    setObjectName(QStringLiteral("citationCard"));
    setFixedWidth(288);
    keepThemedSheet(this, [] {
        return QStringLiteral("QFrame#citationCard { background: %1; border: 1px solid %2; border-radius: %3px; }")
            .arg(Theme::background().name(), Theme::border().name())
            .arg(Theme::cardRadius);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 8);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(makeSymbolLabel(
        QStringLiteral("doc.text"), [] { return Theme::mutedForeground(); }, 13, this));
    const QString name =
        citation.name.empty() ? QStringLiteral("Source document") : QString::fromStdString(citation.name);
    auto* title = new ToneLabel(
        name, appLabelFont(), [] { return Theme::foreground(); }, this);
    title->setAccessibleName(name);
    // On its one line, a long name ends in "…" at the card's edge rather than cut through a letter.
    title->setElided(Qt::ElideRight);
    header->addWidget(title, 1);
    layout->addLayout(header);
    passageLabel = new PassageLabel(QStringLiteral("Looking up the passage…"), this);
    passageLabel->setObjectName(QStringLiteral("ask.passage"));
    passageLabel->setWordWrap(true);
    passageLabel->setFont(appCaptionFont());
    passageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    keepTextTone(passageLabel, Theme::Color::mutedForeground);
    layout->addWidget(passageLabel);
    note = new QLabel(QStringLiteral("Couldn't find these words in the document"), this);
    note->setObjectName(QStringLiteral("ask.passageNotFound"));
    note->setAccessibleName(QStringLiteral("Couldn't find these words in the document. It opens on page 1."));
    note->setFont(appCaptionFont());
    keepTextTone(note, Theme::Color::mutedForeground);
    note->hide();
    layout->addWidget(note);
    if (citation.documentID != 0) {
        view = linkButton(QStringLiteral("View Document"), QStringLiteral("square.and.arrow.up"), this);
        view->setObjectName(QStringLiteral("ask.viewDocument"));
        view->setEnabled(false); // until the page of the passage is known
        connect(view, &QPushButton::clicked, this, &CitationCard::viewDocument);
        layout->addWidget(view, 0, Qt::AlignLeft);
    }
    AppTasks::shared().library(
        this,
        [citation = citation, question = question.toStdString()](ImportStore& store) {
            Looked looked;
            looked.passage = ChatModel::passage(store, citation, question);
            if (!looked.passage || citation.documentID == 0) return looked;
            try {
                looked.page = store.chunks().page(looked.passage->toStdString(), citation.documentID);
                if (looked.page && citation.quotes)
                    looked.find = findText(store, citation, *looked.passage, *looked.page);
            } catch (const std::exception&) {
                // A page that cannot be looked up opens the document at its start.
                looked.page.reset();
            }
            return looked;
        },
        [this](const Outcome<Looked>& looked) {
            if (looked.ok())
                show(looked.value());
            else
                show({ChatModel::recordedPassage(citation), std::nullopt, std::nullopt});
        });
}

void CitationCard::show(Looked looked) {
    lookedUp = true;
    text = std::move(looked.passage);
    page = looked.page;
    find = std::move(looked.find);
    const bool hasText = text && !text->isEmpty();
    passageLabel->setText(hasText ? passageText(*text) : QString());
    passageLabel->setVisible(hasText);
    note->setVisible(citation.documentID != 0 && !page);
    if (view) view->setEnabled(true);
}

// A line of the passage as the page reads it: a table's row its cells between middle dots, the rule
// under a table's head nothing, and a heading or emphasis without its marks.
QString CitationCard::plainLine(const QString& line) {
    static const QRegularExpression rule(QStringLiteral("^\\s*\\|?\\s*:?-{2,}:?\\s*(\\|\\s*:?-{2,}:?\\s*)*\\|?\\s*$"));
    static const QRegularExpression heading(QStringLiteral("^\\s*#{1,6}\\s+"));
    static const QRegularExpression emphasis(QStringLiteral("\\*\\*|__"));
    if (rule.match(line).hasMatch()) return {};
    QString text = line;
    text.remove(emphasis);
    text.remove(heading);
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1Char('|'))) return text;
    QStringList cells;
    for (const QString& cell : trimmed.split(QLatin1Char('|')))
        if (!cell.trimmed().isEmpty()) cells << cell.trimmed();
    return cells.join(QStringLiteral(" \u00B7 "));
}

QString CitationCard::passageText(const QString& passage) {
    static const QRegularExpression breaks(QStringLiteral("[\\n\\r\\x{000B}\\f\\x{0085}\\x{2028}\\x{2029}]"));
    // The lines run on as one paragraph, but a table's rows each keep a line of their own: run on,
    // the head's last cell read as the first row's ("Amount Late fee").
    QString joined;
    bool rowBefore = false;
    for (const QString& line : passage.split(breaks, Qt::SkipEmptyParts)) {
        const QString plain = plainLine(line);
        if (plain.trimmed().isEmpty()) continue;
        const bool row = line.trimmed().startsWith(QLatin1Char('|'));
        if (!joined.isEmpty()) joined += row || rowBefore ? QLatin1Char('\n') : QLatin1Char(' ');
        joined += plain;
        rowBefore = row;
    }
    if (joined.size() <= 150) return joined;
    QString cut = joined.left(150);
    const qsizetype space = cut.lastIndexOf(QLatin1Char(' '));
    if (space >= 0) cut.truncate(space);
    return cut + QChar(0x2026);
}

// The page is kept only with a found passage; a text to find only for a source with quotes, and
// only one the page prints.
void CitationCard::viewDocument() {
    DocumentPageModel::Citation jump;
    jump.documentID = citation.documentID;
    if (page) {
        jump.page = static_cast<int>(*page);
        jump.text = find;
    }
    DocumentPageModel::pendingCitation() = jump;
    emit opened();
    if (open) open(citation.documentID);
}

SourceList::SourceList(std::vector<Citation> c, QString q, std::function<void(std::int64_t)> o, QWidget* parent)
    : QWidget(parent), citations(std::move(c)), question(std::move(q)), openDocument(std::move(o)) {
    rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (const Citation& citation : citations) {
        auto* row = new SourceRow(this);
        styleLink(row, QStringLiteral("doc.text"));
        row->setFullText(QStringLiteral("%1   %2").arg(citation.number).arg(rowText(citation)));
        row->setMinimumHeight(22);
        row->setAccessibleName(sourceLabel(citation));
        row->setToolTip(QStringLiteral("Show the passage from %1").arg(QString::fromStdString(citation.name)));
        row->setObjectName(QStringLiteral("ask.source%1").arg(citation.number));
        connect(row, &QPushButton::clicked, this, [this, number = citation.number] { toggleCard(number); });
        rows->addWidget(row, 0, Qt::AlignLeft);
    }
}

QString SourceList::sourceLabel(const Citation& citation) {
    const QString name = citation.name.empty() ? QStringLiteral("a document") : QString::fromStdString(citation.name);
    if (citation.section.empty()) return QStringLiteral("Source %1: %2").arg(citation.number).arg(name);
    return QStringLiteral("Source %1: %2 in %3")
        .arg(citation.number)
        .arg(QString::fromStdString(citation.section), name);
}

QString SourceList::rowText(const Citation& citation) {
    QString text = QString::fromStdString(citation.name);
    if (!citation.section.empty()) text += QStringLiteral(" — ") + QString::fromStdString(citation.section);
    return text;
}

void SourceList::closeCard() {
    retireWidget(std::exchange(card_, nullptr));
    delete std::exchange(cardRow, nullptr);
    open_.reset();
}

void SourceList::toggleCard(std::int64_t number) {
    const bool same = open_ == number;
    closeCard();
    if (same) return;
    for (std::size_t i = 0; i < citations.size(); ++i) {
        if (citations[i].number != number) continue;
        open_ = number;
        card_ = new CitationCard(citations[i], question, openDocument, this);
        connect(card_, &CitationCard::opened, this, [this] {
            QMetaObject::invokeMethod(
                this, [this] { closeCard(); }, Qt::QueuedConnection);
        });
        // In a row of its own: a column hands its whole width to a card's height for width, so
        // that a card narrower than the column measured its quote too wide and cut its last line.
        cardRow = new QHBoxLayout;
        cardRow->addWidget(card_);
        cardRow->addStretch(1);
        rows->insertLayout(static_cast<int>(i) + 1, cardRow);
        card_->setFocus();
        return;
    }
}

} // namespace qor

#include "moc_SourceCards.cpp"
