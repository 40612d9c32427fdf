#include "help/HelpPage.h"

#include "appcore/AppInfo.h"
#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "appcore/CommandKeys.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/SymbolLabel.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "help/HelpContent.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <set>

namespace qor {
namespace {

// Inline bold of the help texts as rich text; everything else stays as written.
QString boldMarkup(const QString& text) {
    QString escaped = text.toHtmlEscaped();
    QString out;
    bool open = false;
    qsizetype from = 0;
    for (qsizetype at = escaped.indexOf(QStringLiteral("**")); at >= 0;
         at = escaped.indexOf(QStringLiteral("**"), from)) {
        out += escaped.mid(from, at - from) + (open ? QStringLiteral("</b>") : QStringLiteral("<b>"));
        open = !open;
        from = at + 2;
    }
    out += escaped.mid(from);
    if (open) out += QStringLiteral("</b>");
    return out;
}

// A muted, rounded panel outlined in the border colour.
class Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::border(), 1));
        painter.setBrush(Theme::muted());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// Wrapped rich text that remembers its height for each width in its font: the layouts ask again
// and again as sections are shown and hidden, and each answer would lay the whole text out anew. An
// appearance switch restyles every label and changes neither font nor margins: the heights stay.
class HelpText : public QLabel {
public:
    HelpText(const QString& markup, QWidget* parent) : QLabel(markup, parent) {}
    // The label's own hints lay the text out at several widths; the layout asks heightForWidth anyway.
    QSize sizeHint() const override { return {preferredWidth, heightForWidth(preferredWidth)}; }
    QSize minimumSizeHint() const override { return {minimumWidth, 0}; }
    int heightForWidth(int width) const override {
        const Measure now{font(), contentsMargins(), frameWidth()};
        if (now != measuredIn) {
            heights.clear();
            measuredIn = now;
        }
        if (const auto found = heights.find(width); found != heights.end()) return found->second;
        return heights[width] = QLabel::heightForWidth(width);
    }

private:
    static constexpr int preferredWidth = 736;
    static constexpr int minimumWidth = 120;
    // What the heights depend on besides the width and the text.
    struct Measure {
        QFont font;
        QMargins margins;
        int frame = 0;
        bool operator==(const Measure&) const = default;
    };
    mutable Measure measuredIn;
    mutable std::map<int, int> heights;
};

// The blocks of a section as one rich text: a label per block would be laid out hundreds of times
// over as the page finds its width.
QString blocksMarkup(const std::vector<HelpBlock>& blocks) {
    const QString muted = Theme::mutedForeground().name();
    QString html = QStringLiteral("<div style=\"line-height: 140%;\">");
    bool first = true;
    for (const HelpBlock& block : blocks) {
        const int above = first ? 0 : block.kind == HelpBlock::Kind::heading ? 24 : 10;
        first = false;
        switch (block.kind) {
        case HelpBlock::Kind::text:
            html += QStringLiteral("<p style=\"margin-top: %1px; margin-bottom: 0;\">%2</p>")
                        .arg(above)
                        .arg(boldMarkup(block.strings.value(0)));
            break;
        case HelpBlock::Kind::heading:
            html += QStringLiteral("<p style=\"margin-top: %1px; margin-bottom: 0; font-size: 18px; font-weight: "
                                   "600;\">%2</p>")
                        .arg(above)
                        .arg(block.strings.value(0).toHtmlEscaped());
            break;
        case HelpBlock::Kind::bullets:
        case HelpBlock::Kind::steps: {
            int number = 0;
            bool firstItem = true;
            for (const QString& item : block.strings) {
                const QString marker = block.kind == HelpBlock::Kind::steps ? QStringLiteral("%1.").arg(++number)
                                                                            : QStringLiteral("\u2022");
                html += QStringLiteral("<p style=\"margin-top: %1px; margin-bottom: 0; margin-left: 28px; "
                                       "text-indent: -22px;\"><span style=\"color: %2;\">%3</span>&nbsp;&nbsp;%4</p>")
                            .arg(firstItem ? above : 6)
                            .arg(muted, marker, boldMarkup(item));
                firstItem = false;
            }
            break;
        }
        }
    }
    return html + QStringLiteral("</div>");
}

// A section's box with its header; its text comes in groups of blocks after.
QWidget* sectionView(const HelpSection& section, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("help.section.") + section.id);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* tile = new Panel(box);
    tile->setFixedSize(36, 36);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(makeSymbolLabel(
                              section.icon, [] { return Theme::mutedForeground(); }, 17, tile),
                          0, Qt::AlignCenter);
    header->addWidget(tile);
    auto* title = new QLabel(section.title, box);
    title->setTextFormat(Qt::PlainText);
    title->setFont(appFont(20, QFont::DemiBold));
    title->setAccessibleDescription(QStringLiteral("heading"));
    header->addWidget(title, 1);
    column->addLayout(header);
    column->addSpacing(16);
    return box;
}

// One group of a section's blocks as one text, below the ones before it.
void addBlocks(QWidget* box, const std::vector<HelpBlock>& blocks, bool first) {
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    // The space the group's first block has above it when it follows others.
    if (!first) column->addSpacing(blocks.front().kind == HelpBlock::Kind::heading ? 24 : 10);
    auto* body = new HelpText(blocksMarkup(blocks), box);
    // The markers' colour is written into the text: it is written again at each switch.
    QObject::connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, body,
                     [body, blocks] { body->setText(blocksMarkup(blocks)); });
    body->setObjectName(QStringLiteral("help.text"));
    body->setTextFormat(Qt::RichText);
    body->setWordWrap(true);
    body->setFont(appBodyFont());
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(body);
}

// A section's blocks in groups, one text each: a group starts at each heading and holds at most
// eight blocks, so that no one text takes long to lay out.
std::vector<std::vector<HelpBlock>> groupsOf(const std::vector<HelpBlock>& blocks) {
    constexpr std::size_t most = 8;
    std::vector<std::vector<HelpBlock>> groups;
    for (const HelpBlock& block : blocks) {
        if (groups.empty() || block.kind == HelpBlock::Kind::heading || groups.back().size() == most)
            groups.emplace_back();
        groups.back().push_back(block);
    }
    return groups;
}

} // namespace

bool HelpPage::reduceMotion() { return !QApplication::isEffectEnabled(Qt::UI_General); }

HelpPage::HelpPage(std::function<void()> replayTour, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("help.page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setProperty("pageScroll", true);
    outer->addWidget(scroll);
    auto* centring = new QWidget;
    centring->setObjectName(QStringLiteral("pageColumn"));
    auto* row = new QHBoxLayout(centring);
    row->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget(centring);
    page->setObjectName(QStringLiteral("pageColumn"));
    page->setMaximumWidth(768);
    row->addWidget(page);
    scroll->setWidget(centring);
    column = new QVBoxLayout(page);
    columnWidget = page;
    column->setContentsMargins(16, 56, 16, 56);
    column->setSpacing(48);
    column->setAlignment(Qt::AlignTop);

    auto* header = new QWidget(page);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Help & Documentation"), header);
    QFont titleFont = appFont(24, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    title->setFont(titleFont);
    title->setAccessibleDescription(QStringLiteral("heading"));
    headerColumn->addWidget(title);
    auto* subtitle = makeLabel(boldMarkup(QStringLiteral("Everything you need to know about using ") + appName() +
                                          CommandKeys::named(QStringLiteral(". Click any section below, or press "
                                                                            "**{help.help}** on any page to come "
                                                                            "back here."))),
                               "muted", header, true);
    subtitle->setTextFormat(Qt::RichText);
    subtitle->setFont(appFont(16));
    headerColumn->addWidget(subtitle);
    auto* tour = makeButton(QStringLiteral("Take the Tour"), ButtonVariant::outline, true, header);
    tour->setObjectName(QStringLiteral("help.tour"));
    tour->setIcon(symbolIcon(QStringLiteral("sparkles")));
    tour->setToolTip(QStringLiteral("Six quick stops through the app"));
    // A page given no tour to replay has a button that could do nothing: it says so instead.
    if (replayTour) {
        connect(tour, &QPushButton::clicked, this, std::move(replayTour));
    } else {
        tour->setEnabled(false);
        tour->setToolTip(QStringLiteral("The tour isn't available here"));
    }
    headerColumn->addWidget(tour, 0, Qt::AlignLeft);
    column->addWidget(header);

    search = new QLineEdit(page);
    search->setObjectName(QStringLiteral("help.search"));
    search->setPlaceholderText(QStringLiteral("Search help"));
    search->setAccessibleName(QStringLiteral("Search help"));
    search->setMinimumHeight(40);
    search->setClearButtonEnabled(true);
    search->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    connect(search, &QLineEdit::textChanged, this, &HelpPage::filter);
    column->addWidget(search);

    contents = new Panel(page);
    contents->setObjectName(QStringLiteral("help.contents"));
    auto* contentsColumn = new QVBoxLayout(contents);
    contentsColumn->setContentsMargins(16, 16, 16, 16);
    contentsColumn->setSpacing(12);
    auto* contentsTitle = makeLabel(QStringLiteral("Contents"), "muted", contents);
    contentsTitle->setFont(appFont(14, QFont::DemiBold));
    contentsTitle->setAccessibleDescription(QStringLiteral("heading"));
    contentsColumn->addWidget(contentsTitle);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    int index = 0;
    for (const HelpSection& section : helpSections()) {
        // A button reads "&" as a mnemonic: "People & Organizations" would show an underline.
        auto* entry = new QPushButton(escapeMnemonics(section.title), contents);
        entry->setObjectName(QStringLiteral("help.contents.entry"));
        entry->setFlat(true);
        entry->setCursor(Qt::PointingHandCursor);
        entry->setMinimumHeight(20);
        entry->setFont(appBodyFont());
        entry->setProperty("role", QStringLiteral("link"));
        connect(entry, &QPushButton::clicked, this, [this, id = section.id] { scrollToSection(id); });
        grid->addWidget(entry, index / 2, index % 2);
        ++index;
    }
    contentsColumn->addLayout(grid);
    column->addWidget(contents);

    noResults = new QWidget(page);
    noResults->setObjectName(QStringLiteral("help.noResults"));
    auto* none = new QVBoxLayout(noResults);
    none->setSpacing(8);
    none->addWidget(makeSymbolLabel(
                        QStringLiteral("magnifyingglass"), [] { return Theme::mutedForeground(); }, 28, noResults),
                    0, Qt::AlignHCenter);
    noResultsText = new QLabel(noResults);
    noResultsText->setTextFormat(Qt::PlainText);
    noResultsText->setFont(appFont(16, QFont::DemiBold));
    noResultsText->setAlignment(Qt::AlignCenter);
    noResultsText->setWordWrap(true);
    none->addWidget(noResultsText);
    auto* hint = makeLabel(QStringLiteral("Check the spelling or try a new search."), "muted", noResults);
    hint->setAlignment(Qt::AlignCenter);
    none->addWidget(hint);
    noResults->setVisible(false);
    column->addWidget(noResults);
    // The header and the Contents show first; the sections follow, a few at each turn of the
    // event loop that serves input and timers, not in one pass over the queued calls.
    more = new QTimer(this);
    more->setSingleShot(true);
    more->setInterval(0);
    connect(more, &QTimer::timeout, this, &HelpPage::addSections);
    more->start();
}

// Each group of each section in turn, its box made with its first group.
void HelpPage::addNext() {
    const std::vector<HelpSection>& sections = helpSections();
    const HelpSection& section = sections[added];
    if (groups.empty()) {
        groups = groupsOf(section.blocks);
        box = sectionView(section, columnWidget);
        // Hidden until its last group is in: Qt shows each part put into a shown column later, on
        // its own, and each such showing lays the whole page out again.
        box->hide();
        sectionViews[section.id] = box;
        column->insertWidget(column->indexOf(noResults), box);
    }
    addBlocks(box, groups[groupsAdded], groupsAdded == 0);
    // The text takes its height for the column's width now, in this turn, not with all the others
    // in the turn that lays the page out. The column is at its widest beside the sidebar of any
    // window but a narrow one.
    box->heightForWidth(columnWidget->maximumWidth() - column->contentsMargins().left() -
                        column->contentsMargins().right());
    if (++groupsAdded < groups.size()) return;
    box->show();
    groups.clear();
    groupsAdded = 0;
    ++added;
}

void HelpPage::addSections() {
    constexpr qint64 turnMilliseconds = 5;
    QElapsedTimer spent;
    spent.start();
    while (added < helpSections().size()) {
        addNext();
        if (spent.elapsed() >= turnMilliseconds) break;
    }
    if (added < helpSections().size()) more->start();
}

void HelpPage::addAllSections() {
    more->stop();
    while (added < helpSections().size()) addNext();
}

void HelpPage::filter() {
    addAllSections();
    const QString query = search->text();
    const std::vector<const HelpSection*> shown = visibleSections(query);
    std::set<QString> wanted;
    for (const HelpSection* section : shown) wanted.insert(section->id);
    // Only the sections that change: showing one lays its text out again.
    for (auto& [id, view] : sectionViews)
        if (view->isHidden() == wanted.contains(id)) view->setVisible(wanted.contains(id));
    // Only spaces and tabs at the ends count as blank here.
    qsizetype start = 0, end = query.size();
    while (start < end && (query[start] == u' ' || query[start] == u'\t')) ++start;
    while (end > start && (query[end - 1] == u' ' || query[end - 1] == u'\t')) --end;
    contents->setVisible(start == end);
    noResults->setVisible(shown.empty());
    noResultsText->setText(QStringLiteral("No Results for \u201C%1\u201D").arg(query));
}

QStringList HelpPage::shownSections() const {
    QStringList ids;
    for (const HelpSection* section : visibleSections(search->text())) ids << section->id;
    return ids;
}

void HelpPage::scrollToSection(const QString& id) {
    addAllSections();
    const auto found = sectionViews.find(id);
    if (found == sectionViews.end()) return;
    QWidget* inner = scroll->widget();
    const int target = std::min(found->second->mapTo(inner, QPoint(0, 0)).y(), scroll->verticalScrollBar()->maximum());
    if (reduceMotion()) {
        scroll->verticalScrollBar()->setValue(target);
        return;
    }
    auto* motion = new QPropertyAnimation(scroll->verticalScrollBar(), "value", this);
    motion->setDuration(250);
    motion->setEasingCurve(QEasingCurve::InOutQuad);
    motion->setEndValue(target);
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

PageActionSet HelpPage::actions() const {
    PageActionSet set;
    QLineEdit* field = search;
    set.find = [field] {
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    };
    return set;
}

} // namespace qor

#include "moc_HelpPage.cpp"
