#include "home/AuditHomeUpcoming.h"

#include "appcore/AppNotifications.h"
#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "appearance/RetireWidget.h"
#include "appearance/SymbolLabel.h"
#include "appearance/TextTone.h"
#include "controls/ToneLabel.h"
#include "helpers/CalendarEventFilter.h"
#include "helpers/CalendarLogic.h"
#include "helpers/InfoText.h"
#include "helpers/Pasteboard.h"
#include "home/HomeParts.h"
#include "theme/Theme.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {
namespace {

constexpr int besideGap = 48;
constexpr int belowGap = 24;

QLabel* oneLine(const QString& text, const QFont& font, std::function<QColor()> tone, QWidget* parent) {
    auto* label = new ToneLabel(text, font, std::move(tone), parent);
    label->setElided(Qt::ElideRight, 360);
    return label;
}

QVBoxLayout* stacked(QWidget* box) {
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// A row whose right click offers its copies.
class MenuRow : public HomeRow {
public:
    using HomeRow::HomeRow;
    std::vector<std::pair<QString, QString>> copies; // title, text

protected:
    // Not a menu of its own loop: the page loads again while it is open, and the row goes with it.
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (copies.empty()) return;
        // The row owns the menu, and WA_DeleteOnClose frees it at closing; without that, each
        // right click would leave one more menu on the row.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const auto& [title, text] : copies) menu->addAction(title, [text = text] { copyToPasteboard(text); });
        menu->popup(event->globalPos());
    }
};

void addTexts(HomeRow* row, const QString& title, const QString& subtitle) {
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 8, 0, 8);
    auto* heading = oneLine(title, appBodyFont(), Theme::foreground, row);
    // The label may be cut short with an ellipsis, so the tooltip carries the whole title.
    heading->setToolTip(title);
    texts->addWidget(heading);
    if (!subtitle.isEmpty()) {
        auto* detail = oneLine(subtitle, appCaptionFont(), Theme::mutedForeground, row);
        detail->setObjectName(QStringLiteral("muted"));
        texts->addWidget(detail);
    }
    row->parts()->addLayout(texts);
    // What is added to parts after this, an amount or a priority badge, ends up at the right edge.
    row->parts()->addStretch(1);
}

QString joinedName(const QString& title, const QString& subtitle) {
    return subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle;
}

} // namespace

AuditHomeUpcoming::AuditHomeUpcoming(AuditHomeData d, Actions a, std::function<QDateTime()> c, QWidget* parent)
    : QWidget(parent), data(std::move(d)), actions(std::move(a)), clock(std::move(c)) {
    setObjectName(QStringLiteral("home.upcoming"));
    columns = new QBoxLayout(QBoxLayout::LeftToRight, this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(besideGap);
    const auto column = [this](const QString& title, QWidget*& body) {
        auto* box = new QWidget(this);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* header = new QLabel(title, box);
        header->setObjectName(QStringLiteral("muted"));
        header->setFont(appFont(12, QFont::Medium));
        // A QLabel reports itself to assistive technology as plain text, so its description says
        // that it is a heading.
        header->setAccessibleDescription(QStringLiteral("heading"));
        layout->addWidget(header);
        body = new QWidget(box);
        stacked(body);
        layout->addWidget(body);
        layout->addStretch(1);
        // Equal stretch shares the width evenly; AlignTop keeps a short column's heading level
        // with the other's.
        columns->addWidget(box, 1, Qt::AlignTop);
        boxes.push_back(box);
    };
    column(QStringLiteral("Events"), eventsBody);
    column(QStringLiteral("Todos"), todosBody);
    redraw();
}

void AuditHomeUpcoming::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Side by side where both columns fit their least widths, else the todos below the events: the
// panel asks no more width than its widest column, so a narrow window never scrolls sideways.
void AuditHomeUpcoming::arrange() {
    int widest = 0;
    // With least widths of 300 and 250, widest is 300 and besides is 48 + 300 + 250 = 598: at 600
    // wide the columns stand side by side, at 590 one below the other with the smaller gap.
    int besides = besideGap;
    for (QWidget* box : boxes) {
        const int least = box->minimumSizeHint().width();
        widest = std::max(widest, least);
        besides += least;
    }
    // Depends on the boxes' contents and not on the current width, so calling this from
    // resizeEvent can't keep changing its own answer.
    setMinimumWidth(widest);
    // Before the panel has been given a size, width() is just Qt's default and says nothing about
    // the room, so the columns start side by side.
    const bool beside = !testAttribute(Qt::WA_Resized) || width() >= besides;
    columns->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    columns->setSpacing(beside ? besideGap : belowGap);
}

AuditHomeUpcoming::LinkParts AuditHomeUpcoming::linkParts(const QString& text) {
    // The inner matches are lazy, so the first link ends at its own brackets. "Add [one](x) now."
    // gives before "Add ", label "one" and after " now."; the address is thrown away.
    static const QRegularExpression pattern(QStringLiteral("\\[(.+?)\\]\\(.*?\\)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return {text, {}, {}};
    return {text.left(match.capturedStart()), match.captured(1), text.mid(match.capturedEnd())};
}

void AuditHomeUpcoming::redraw() {
    // Read once, so both lists and the rows' due texts are measured against the same moment.
    const QDateTime now = clock();
    for (QWidget* body : {eventsBody, todosBody}) {
        retireLayoutItems(body->layout());
    }
    const std::vector<CalendarEvent> events = data.upcoming(now);
    if (events.empty()) {
        // data.events holds everything loaded, events the next two weeks' share. With nothing
        // loaded the line offers an import; when there are just overdue or later events, the
        // second text shows.
        const QString text =
            data.events.empty() ? QStringLiteral("No upcoming events \u2014 [import a document](quorrel-home://go) and "
                                                 "its due dates land here.")
                                : QStringLiteral("Nothing due in the next two weeks.");
        eventsBody->layout()->addWidget(emptyLine(
            QStringLiteral("calendar"), text, [this] { actions.go(ShellPage::upload); }, eventsBody));
    } else {
        auto* list = new RuledList(eventsBody);
        list->setObjectName(QStringLiteral("home.upcoming.events"));
        std::vector<QWidget*> rows;
        for (const CalendarEvent& event : events) rows.push_back(eventRow(event, now, list));
        list->setRows(rows);
        eventsBody->layout()->addWidget(list);
    }
    const std::vector<Todo> todos = data.nextTodos(now);
    if (todos.empty()) {
        todosBody->layout()->addWidget(emptyLine(
            QStringLiteral("checkmark.square"), QStringLiteral("No open todos \u2014 [create one](quorrel-home://go)."),
            [this] { actions.goTab(ShellPage::calendar, QStringLiteral("New Todo")); }, todosBody));
        // The empty line has its own least width, so arrange is due on this path as well.
        return arrange();
    }
    auto* list = new RuledList(todosBody);
    list->setObjectName(QStringLiteral("home.upcoming.todos"));
    std::vector<QWidget*> rows;
    for (const Todo& todo : todos) rows.push_back(todoRow(todo, now, list));
    list->setRows(rows);
    todosBody->layout()->addWidget(list);
    arrange();
}

QWidget* AuditHomeUpcoming::eventRow(const CalendarEvent& event, const QDateTime& now, QWidget* list) {
    auto* row = new MenuRow(list);
    row->setObjectName(QStringLiteral("home.upcoming.event"));
    const QString title = QString::fromStdString(event.title);
    const QString subtitle =
        rowTexts(event, now).first + QStringLiteral(" \u00b7 ") + QString::fromStdString(event.kindTitle());
    addTexts(row, title, subtitle);
    row->copies.emplace_back(QStringLiteral("Copy Title"), title);
    QString amount;
    // Tests whether there is an amount, not its size: an event of 0 cents still shows a figure.
    if (event.cents) {
        amount = InfoText::money(*event.cents, std::nullopt);
        QFont font = appFont(14, QFont::Medium);
        auto* figure = new QLabel(amount, row);
        figure->setTextFormat(Qt::PlainText);
        figure->setFont(font);
        row->parts()->addWidget(figure);
        row->copies.emplace_back(QStringLiteral("Copy Amount"), amount);
    }
    row->setAccessibleName(joinedName(title, subtitle) +
                           (amount.isEmpty() ? QString() : QStringLiteral(", ") + amount));
    // A manual event leads to the Calendar page; for the others the event's id is what open takes
    // to show the document.
    if (event.isManual()) {
        row->setToolTip(QStringLiteral("Open the Calendar"));
        connect(row, &QPushButton::clicked, this, [this] { actions.go(ShellPage::calendar); });
    } else {
        row->setToolTip(QStringLiteral("Open the document"));
        // The id is copied, as event refers into a list local to redraw that is gone by the time
        // of a click.
        connect(row, &QPushButton::clicked, this, [this, id = event.id] { actions.open(id); });
    }
    return row;
}

QWidget* AuditHomeUpcoming::todoRow(const Todo& todo, const QDateTime& now, QWidget* list) {
    auto* row = new MenuRow(list);
    row->setObjectName(QStringLiteral("home.upcoming.todo"));
    const QString title = QString::fromStdString(todo.title);
    const QString subtitle = todo.dueDate ? dueText(QString::fromStdString(*todo.dueDate), now) : QString();
    addTexts(row, title, subtitle);
    const qint64 priority = number(todo.priority);
    auto* badge = new QLabel(QStringLiteral("P%1").arg(priority), row);
    badge->setObjectName(QStringLiteral("home.upcoming.priority"));
    badge->setFont(appFont(12, QFont::DemiBold));
    badge->setAccessibleName(QStringLiteral("Priority %1").arg(priority));
    // Priority 1 takes the destructive colour, 2 the warning one, the rest the muted one.
    keepTextTone(badge, priority == 1   ? Theme::Color::destructive
                        : priority == 2 ? Theme::Color::warning
                                        : Theme::Color::mutedForeground);
    row->parts()->addWidget(badge);
    row->setAccessibleName(joinedName(title, subtitle) + QStringLiteral(", ") + badge->accessibleName());
    row->setToolTip(QStringLiteral("Open the todo"));
    connect(row, &QPushButton::clicked, this, [this, id = todo.id] {
        AppNotifications::shared().pendingCalendarLink = QStringLiteral("calendar.todo.") + QString::number(id);
        actions.goTab(ShellPage::calendar, QStringLiteral("Todos"));
    });
    return row;
}

QWidget* AuditHomeUpcoming::emptyLine(const QString& symbol, const QString& text, std::function<void()> action,
                                      QWidget* body) {
    auto* line = new QWidget(body);
    line->setObjectName(QStringLiteral("home.upcoming.empty"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 16, 0, 16);
    row->setSpacing(0);
    row->addWidget(makeSymbolLabel(symbol, fadedColor([] { return Theme::mutedForeground(); }, 0.6f), 14, line));
    row->addSpacing(8);
    // The address in the text is never opened; a click on the label runs action instead.
    const LinkParts parts = linkParts(text);
    const auto muted = [line](const QString& words) {
        auto* label = makeLabel(words, "muted", line);
        label->setTextFormat(Qt::PlainText);
        label->setFont(appBodyFont());
        return label;
    };
    row->addWidget(muted(parts.before));
    // Without a link in the text, before holds all of it, and neither the button nor action is
    // used.
    if (!parts.label.isEmpty()) {
        auto* link = new QPushButton(parts.label, line);
        link->setObjectName(QStringLiteral("home.upcoming.link"));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setFont(appBodyFont());
        link->setProperty("role", QStringLiteral("link"));
        // As high as the words around it, so that a line with a link stands on the baseline of one
        // without, as the events' and the todos' lines do side by side.
        link->setProperty("inline", true);
        connect(link, &QPushButton::clicked, this, std::move(action));
        row->addWidget(link);
        row->addWidget(muted(parts.after));
    }
    row->addStretch(1);
    return line;
}

} // namespace qor

#include "moc_AuditHomeUpcoming.cpp"
