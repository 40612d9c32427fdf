#pragma once

// Home's "Coming up": the events due from today to two weeks out beside the next open todos, each
// row one click from its document, the Calendar page or the todo. It draws what the loaded home
// data holds against the time of drawing and navigates only through the actions it is handed.
// Where the two columns don't fit beside each other, the todos stand below the events.

#include "appcore/ShellPage.h"
#include "home/AuditHomeData.h"

#include <QWidget>
#include <functional>
#include <vector>

class QBoxLayout;

namespace qor {

class RuledList;

class AuditHomeUpcoming : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(ShellPage)> go;
        std::function<void(ShellPage, const QString&)> goTab;
        std::function<void(qint64)> open;
    };
    AuditHomeUpcoming(AuditHomeData data, Actions actions, std::function<QDateTime()> clock, QWidget* parent = nullptr);

    // Draws the two lists again for the clock's time.
    void redraw();

    // The text before the first "[label](address)", the label, and the text after it; without a
    // match the whole text and no label.
    struct LinkParts {
        QString before, label, after;
    };
    static LinkParts linkParts(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    QWidget* eventRow(const CalendarEvent& event, const QDateTime& now, QWidget* list);
    QWidget* todoRow(const Todo& todo, const QDateTime& now, QWidget* list);
    QWidget* emptyLine(const QString& symbol, const QString& text, std::function<void()> action, QWidget* body);

    AuditHomeData data;
    Actions actions;
    std::function<QDateTime()> clock;
    QBoxLayout* columns;
    std::vector<QWidget*> boxes;
    QWidget* eventsBody;
    QWidget* todosBody;
};

} // namespace qor
