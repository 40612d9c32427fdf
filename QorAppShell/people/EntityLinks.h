#pragma once

// The due dates and accounts an entity's documents give rise to, picked from the calendar's
// complete lists, and the two lists that show them; a row opens the document behind it.

#include <accounts/CalendarAccount.h>
#include <calendar/CalendarEvent.h>
#include <store/documents/LibraryRow.h>

#include <QWidget>

#include <functional>
#include <vector>

namespace qor {

struct EntityLinks {
    std::vector<CalendarEvent> events;     // in the calendar's order
    std::vector<CalendarAccount> accounts; // in the account list's order
    bool operator==(const EntityLinks&) const = default;

    static EntityLinks make(const std::vector<LibraryRow>& documents, const std::vector<CalendarEvent>& events,
                            const std::vector<CalendarAccount>& accounts);
    // Kind, due day, amount when there is one and status, joined by " · ".
    static QString detail(const CalendarEvent& event);
};

class EntityEventsList : public QWidget {
    Q_OBJECT
public:
    EntityEventsList(const std::vector<CalendarEvent>& events, std::function<void(std::int64_t)> open,
                     QWidget* parent = nullptr);
};

class EntityAccountsList : public QWidget {
    Q_OBJECT
public:
    EntityAccountsList(const EntityLinks& links, std::function<void(std::int64_t)> open, QWidget* parent = nullptr);
};

// A plain row of the profile's lists: title in the accent colour over its detail line; the whole
// row opens the document. Every row but the first has a line along its top.
class EntityDocumentRow : public QWidget {
    Q_OBJECT
public:
    EntityDocumentRow(const QString& title, const QString& detail, bool first, std::function<void()> open,
                      QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool first;
    std::function<void()> open;
};

} // namespace qor
