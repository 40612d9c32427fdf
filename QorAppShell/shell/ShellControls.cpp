#include "shell/ShellControls.h"

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appearance/RetireWidget.h"
#include "states/EmptyState.h"
#include "controls/Hairline.h"
#include "controls/LayoutButton.h"
#include "appearance/QorButtonStyle.h"
#include "states/QueryError.h"
#include "appearance/SymbolLabel.h"
#include "appearance/TextHelpers.h"
#include "appearance/Symbols.h"
#include "appearance/TextTone.h"
#include "theme/Theme.h"

#include <store/ImportStore.h>
#include <store/records/NotificationStore.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QLocale>
#include <unicode/reldatefmt.h>
#include <cstdlib>

namespace qor {

std::optional<ImportIndicatorText> importIndicatorText(const ImportProgress& p, std::optional<ImportHold> hold) {
    if (p.queued + p.reading < 1) return std::nullopt;
    // The documents done of all of them, as Home and the Import page count them too.
    if (!hold)
        return ImportIndicatorText{QStringLiteral("Reading %1/%2").arg(p.done).arg(p.total),
                                   QStringLiteral("Reading, %1 of %2 documents read").arg(p.done).arg(p.total)};
    const QString word = *hold == ImportHold::paused ? QStringLiteral("Paused") : QStringLiteral("Waiting");
    return ImportIndicatorText{word + QStringLiteral(" %1/%2").arg(p.done).arg(p.total),
                               importHoldRawValue(*hold) +
                                   QStringLiteral(", %1 of %2 documents read").arg(p.done).arg(p.total)};
}

ImportIndicator::ImportIndicator(std::function<void()> open, QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("importIndicator"));
    setToolTip(QStringLiteral("Show the Import page"));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, [open = std::move(open)] { open(); });
    hide();
}

void ImportIndicator::setState(const ImportProgress& progress, std::optional<ImportHold> hold) {
    const auto text = importIndicatorText(progress, hold);
    setVisible(text.has_value());
    if (!text) return;
    setText(text->shortText);
    setAccessibleName(text->accessibleText);
    setIcon(hold ? QIcon() : symbolIcon(QStringLiteral("arrow.triangle.2.circlepath"), Theme::warning()));
}

std::optional<QString> NotificationBell::Item::reminderKey() const {
    if (kind != Kind::reminder || !source || !source->startsWith(QLatin1String("reminder:"))) return std::nullopt;
    const QString rest = source->mid(9);
    const qsizetype at = rest.indexOf(QLatin1Char('@'));
    return at < 0 ? rest : rest.left(at);
}

ShellPage NotificationBell::Item::page() const {
    if (kind == Kind::reminder) return ShellPage::calendar;
    if (documentID) return ShellPage::documents;
    switch (kind) {
    case Kind::importFailed:
    case Kind::importFinished:
        return ShellPage::upload;
    case Kind::custody:
        return ShellPage::settings;
    case Kind::mail:
        return ShellPage::emailIntake;
    case Kind::reminder:
        break;
    }
    return ShellPage::calendar;
}

QString relativeTimeText(const QDateTime& then, const QDateTime& now) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU knows no plural rules for the C locale ("1 seconds ago"); it reads as POSIX English.
    const QString name = QLocale::system().name();
    const QByteArray locale = name == QLatin1String("C") ? QByteArrayLiteral("en_US_POSIX") : name.toLatin1();
    icu::RelativeDateTimeFormatter formatter(icu::Locale(locale.constData()), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) return QLocale::system().toString(then, QLocale::ShortFormat);
    const qint64 seconds = then.secsTo(now);
    struct Unit {
        qint64 size;
        URelativeDateTimeUnit unit;
    };
    static const Unit units[] = {{86400 * 365, UDAT_REL_UNIT_YEAR}, {86400 * 30, UDAT_REL_UNIT_MONTH},
                                 {86400 * 7, UDAT_REL_UNIT_WEEK},   {86400, UDAT_REL_UNIT_DAY},
                                 {3600, UDAT_REL_UNIT_HOUR},        {60, UDAT_REL_UNIT_MINUTE},
                                 {1, UDAT_REL_UNIT_SECOND}};
    icu::UnicodeString out;
    for (const Unit& u : units) {
        if (std::llabs(seconds) < u.size && u.size != 1) continue;
        formatter.format(-static_cast<double>(seconds / u.size), u.unit, out, status);
        break;
    }
    if (U_FAILURE(status)) return QLocale::system().toString(then, QLocale::ShortFormat);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

QString NotificationBell::accessibleLabel(const Item& item, const QDateTime& now) {
    QStringList parts;
    if (!item.title.isEmpty()) parts.append(item.isRead() ? item.title : QStringLiteral("Unread: ") + item.title);
    if (!item.body.isEmpty()) parts.append(item.body);
    parts.append(relativeTimeText(item.createdAt, now));
    return parts.join(QStringLiteral(", "));
}

namespace {

std::pair<QString, std::function<QColor()>> kindSymbol(NotificationBell::Item::Kind kind) {
    using K = NotificationBell::Item::Kind;
    switch (kind) {
    case K::reminder:
        return {QStringLiteral("clock"), [] { return Theme::accent(); }};
    case K::importFailed:
        return {QStringLiteral("exclamationmark.triangle"), [] { return Theme::destructive(); }};
    case K::importFinished:
        return {QStringLiteral("checkmark.circle"), [] { return Theme::accent(); }};
    case K::custody:
        return {QStringLiteral("link.badge.plus"), [] { return Theme::destructive(); }};
    case K::mail:
        return {QStringLiteral("envelope.badge"), [] { return Theme::destructive(); }};
    }
    return {QStringLiteral("bell"), [] { return Theme::mutedForeground(); }};
}

// One notification in the list: its kind's symbol, title, body, age and unread dot.
QWidget* notificationRow(const NotificationBell::Item& item, std::function<void()> open, QWidget* parent) {
    auto* button = new LayoutButton(parent);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    button->setSizePolicy(policy);
    button->setObjectName(QStringLiteral("notificationRow"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton#notificationRow { border: none; border-radius: 0; padding: 0; text-align: left; }"));
    const QDateTime now = QDateTime::currentDateTime();
    button->setAccessibleName(NotificationBell::accessibleLabel(item, now));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    const auto [symbol, color] = kindSymbol(item.kind);
    row->addWidget(makeSymbolLabel(symbol, color, 13, button), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    // A file's name in the texts may break where it has no space, so that it never widens the list.
    auto* title = new QLabel(breakableText(item.title), button);
    title->setFont(item.isRead() ? appBodyFont() : appLabelFont());
    title->setWordWrap(true);
    column->addWidget(title);
    if (!item.body.isEmpty()) {
        auto* body = new QLabel(breakableText(item.body), button);
        body->setObjectName(QStringLiteral("caption"));
        body->setWordWrap(true);
        column->addWidget(body);
    }
    auto* age = new QLabel(relativeTimeText(item.createdAt, now), button);
    age->setObjectName(QStringLiteral("caption"));
    column->addWidget(age);
    row->addLayout(column, 1);
    if (!item.isRead()) {
        auto* dot = new QLabel(button);
        dot->setObjectName(QStringLiteral("notificationUnread"));
        dot->setFixedSize(7, 7);
        keepThemedSheet(
            dot, [] { return QStringLiteral("background: %1; border-radius: 3px;").arg(Theme::accent().name()); });
        row->addWidget(dot, 0, Qt::AlignTop);
    }
    for (QLabel* l : button->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    QObject::connect(button, &QPushButton::clicked, button, [open] { open(); });
    return button;
}

constexpr int bellListLimit = 50;

NotificationBell::Item::Kind itemKind(BellNotification::Kind kind) {
    using K = NotificationBell::Item::Kind;
    switch (kind) {
    case BellNotification::Kind::reminder:
        return K::reminder;
    case BellNotification::Kind::importFailed:
        return K::importFailed;
    case BellNotification::Kind::importFinished:
        return K::importFinished;
    case BellNotification::Kind::custody:
        return K::custody;
    case BellNotification::Kind::mail:
        return K::mail;
    }
    return K::reminder;
}

QDateTime dateFromSeconds(double seconds) { return QDateTime::fromMSecsSinceEpoch(qRound64(seconds * 1000)); }

NotificationBell::Item bellItem(const BellNotification& stored) {
    NotificationBell::Item item;
    item.id = stored.id;
    item.kind = itemKind(stored.kind);
    item.title = QString::fromStdString(stored.title);
    item.body = QString::fromStdString(stored.body);
    item.documentID = stored.documentID;
    item.createdAt = dateFromSeconds(stored.createdAt);
    if (stored.readAt) item.readAt = dateFromSeconds(*stored.readAt);
    if (stored.source) item.source = QString::fromStdString(*stored.source);
    return item;
}

NotificationBell::Snapshot readBell(ImportStore& store, std::optional<NotificationBell::Marking> marking) {
    if (marking) {
        try {
            store.bell().markNotificationsRead(marking->id);
        } catch (const std::exception&) {
            // Not reported: the read below shows what is really marked.
        }
    }
    NotificationBell::Snapshot snapshot;
    snapshot.unread = store.bell().unreadNotificationCount();
    for (const BellNotification& stored : store.bell().notifications(bellListLimit))
        snapshot.items.append(bellItem(stored));
    return snapshot;
}

} // namespace

NotificationBell::Source NotificationBell::Source::library() {
    return {[](QObject* owner, std::optional<Marking> marking, Answer answer) {
        AppTasks::shared().library(
            owner, [marking](ImportStore& store) { return readBell(store, marking); },
            [answer = std::move(answer)](const Outcome<Snapshot>& outcome) {
                answer(outcome.ok() ? std::optional<Snapshot>(outcome.value()) : std::nullopt);
            });
    }};
}

QString bellBadgeText(qint64 unread) {
    if (unread < 1) return {};
    return unread < 100 ? QString::number(unread) : QStringLiteral("99+");
}

NotificationBell::NotificationBell(Source s, std::function<void(const Item&)> o, QWidget* parent)
    : QToolButton(parent), source(std::move(s)), open(std::move(o)), poll(new QTimer(this)) {
    setObjectName(QStringLiteral("shell.bell"));
    setToolTip(QStringLiteral("Notifications"));
    setAccessibleName(QStringLiteral("Notifications"));
    setIcon(symbolIcon(QStringLiteral("bell")));
    setIconSize(QSize(16, 16));
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    badge = new QLabel(this);
    badge->setObjectName(QStringLiteral("bellBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->hide();
    poll->setInterval(30'000);
    connect(poll, &QTimer::timeout, this, &NotificationBell::reload);
    connect(this, &QToolButton::clicked, this, [this] {
        reload();
        showList();
    });
}

void NotificationBell::showEvent(QShowEvent* event) {
    QToolButton::showEvent(event);
    reload();
    poll->start();
}

void NotificationBell::hideEvent(QHideEvent* event) {
    poll->stop();
    QToolButton::hideEvent(event);
}

void NotificationBell::reload() { read(std::nullopt); }

void NotificationBell::read(std::optional<Marking> marking) {
    if (!source.read) return;
    source.read(this, marking, [this](std::optional<Snapshot> snapshot) { apply(std::move(snapshot)); });
}

// A failed read keeps the last known count and shows the failure panel.
void NotificationBell::apply(std::optional<Snapshot> snapshot) {
    failed = !snapshot;
    if (snapshot) {
        unreadCount = snapshot->unread;
        items = std::move(snapshot->items);
    }
    badge->setText(bellBadgeText(unreadCount));
    badge->setVisible(unreadCount >= 1);
    badge->adjustSize();
    badge->move(width() - badge->width() + 2, -2);
    setAccessibleName(unreadCount < 1 ? QStringLiteral("Notifications")
                                      : QStringLiteral("Notifications, %1 unread").arg(unreadCount));
    if (popup) fillList();
    emit loaded();
}

void NotificationBell::showList() {
    popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("commandPalette"));
    popup->setFixedWidth(320);
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(popup);
    header->setObjectName(QStringLiteral("paletteSearchRow"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    auto* title = new QLabel(QStringLiteral("Notifications"), header);
    title->setFont(appFont(14, QFont::DemiBold));
    markAll = makeButton(QStringLiteral("Mark All as Read"), ButtonVariant::ghost, true, header);
    connect(markAll, &QPushButton::clicked, popup.data(), [this] {
        read(Marking{});
        announce(markAll, QStringLiteral("All notifications read"));
    });
    row->addWidget(title);
    row->addStretch();
    row->addWidget(markAll);
    column->addWidget(header);
    popupContent = new QWidget(popup);
    auto* content = new QVBoxLayout(popupContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    column->addWidget(popupContent);
    fillList();
    popup->move(mapToGlobal(QPoint(width() / 2 - popup->width() / 2, height() + 4)));
    popup->show();
}

// The popup's body follows each answer while it is open.
void NotificationBell::fillList() {
    markAll->setEnabled(unreadCount > 0);
    for (QWidget* row : popupContent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) retireWidget(row);
    QLayout* content = popupContent->layout();
    if (failed) {
        content->addWidget(new QueryError(
            QStringLiteral("The list couldn't be read."), QStringLiteral("Couldn't load notifications"),
            [this] { reload(); }, popupContent));
    } else if (items.isEmpty()) {
        content->addWidget(new EmptyState(QStringLiteral("bell.slash"), QStringLiteral("No notifications"),
                                          QStringLiteral("Reminders, finished imports and problems show up here."),
                                          std::nullopt, popupContent));
    } else {
        auto* list = new QWidget(popupContent);
        auto* listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(0);
        for (const Item& item : std::as_const(items)) {
            listColumn->addWidget(notificationRow(
                item,
                [this, item] {
                    read(Marking{item.id});
                    if (popup) popup->close();
                    if (open) open(item);
                },
                list));
            listColumn->addWidget(makeHairline(list));
        }
        auto* scroll = new QScrollArea(popupContent);
        scroll->setWidget(list);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setMaximumHeight(360);
        content->addWidget(scroll);
    }
    popup->adjustSize();
}

} // namespace qor

#include "moc_ShellControls.cpp"
