#pragma once

#include "appcore/ShellPage.h"

#include <QDateTime>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <optional>

class QLabel;
class QTimer;

namespace qor {

// How far the import queue has got, as the library's import counts give it.
struct ImportProgress {
    qint64 queued = 0;
    qint64 reading = 0;
    qint64 done = 0;  // saved and failed
    qint64 total = 0; // queued, reading, saved and failed
};

// The short text and the spoken sentence of the import indicator; none while nothing is read.
struct ImportIndicatorText {
    QString shortText;
    QString accessibleText;
};
std::optional<ImportIndicatorText> importIndicatorText(const ImportProgress& progress, std::optional<ImportHold> hold);

// The toolbar capsule that tells how far reading has got; opens the Import page.
class ImportIndicator : public QPushButton {
    Q_OBJECT
public:
    explicit ImportIndicator(std::function<void()> open, QWidget* parent = nullptr);
    void setState(const ImportProgress& progress, std::optional<ImportHold> hold);
};

// The bell's badge: the count, or "99+" from a hundred.
QString bellBadgeText(qint64 unread);
// "2 hours ago", "yesterday": the creation time as the rows word it, in the user's language.
QString relativeTimeText(const QDateTime& then, const QDateTime& now);

// The bell with its unread badge; its popup lists the fifty newest notifications.
class NotificationBell : public QToolButton {
    Q_OBJECT
public:
    // One in-app notification as the bell shows it.
    struct Item {
        enum class Kind { reminder, importFailed, importFinished, custody, mail };
        qint64 id = 0;
        Kind kind = Kind::reminder;
        QString title;
        QString body;
        std::optional<qint64> documentID;
        QDateTime createdAt;
        std::optional<QDateTime> readAt;
        std::optional<QString> source;
        bool isRead() const { return readAt.has_value(); }
        std::optional<QString> reminderKey() const;
        ShellPage page() const;
    };

    // The unread count and the fifty newest notifications, as one read finds them.
    struct Snapshot {
        qint64 unread = 0;
        QList<Item> items;
    };
    // Notifications to mark read before a read: the one with this id, or every unread one.
    struct Marking {
        std::optional<qint64> id;
    };
    // Where the bell reads and marks notifications, off the GUI thread. answer runs later on
    // the GUI thread, for the owner's newest read only, with nothing when the read failed
    // (a locked library).
    struct Source {
        using Answer = std::function<void(std::optional<Snapshot>)>;
        std::function<void(QObject* owner, std::optional<Marking> marking, Answer answer)> read;
        // The opened library's notifications, read on its worker through the task layer.
        static Source library();
    };

    NotificationBell(Source source, std::function<void(const Item&)> open, QWidget* parent = nullptr);
    void reload();
    qint64 unread() const { return unreadCount; }
    bool loadFailed() const { return failed; }
    // The spoken label of a row: "Unread: " title, body, time; empty parts left out.
    static QString accessibleLabel(const Item& item, const QDateTime& now);
    // The open list, while it shows.
    QWidget* listPopup() const { return popup; }

signals:
    // Emitted when a read's answer is applied.
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void read(std::optional<Marking> marking);
    void apply(std::optional<Snapshot> snapshot);
    void showList();
    void fillList();
    Source source;
    std::function<void(const Item&)> open;
    QList<Item> items;
    qint64 unreadCount = 0;
    bool failed = false;
    QLabel* badge;
    QTimer* poll;
    QPointer<QWidget> popup;
    QPointer<QWidget> popupContent;
    QPointer<QPushButton> markAll;
};

} // namespace qor
