#pragma once

// The home page over the import queue model: the greeting and the day, the library's figures and
// its import line, and then either the first-run card of an empty library or what needs
// attention, three quick actions and the documents read last.

#include "appcore/ShellPage.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace qor {

class FirstRunCard;
class ImportQueueModel;
struct LibraryRow;

class HomePage : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(ShellPage)> go;
        std::function<void(qint64)> open;
        std::function<void()> upload;
    };
    // One row of "Needs attention": what it counts, and where it leads.
    struct Attention {
        QString icon;
        QString label;
        qint64 count = 0;
        ShellPage page = ShellPage::home;
        std::function<void(ImportQueueModel&)> filter;
    };

    HomePage(ImportQueueModel* model, Actions actions, QWidget* parent = nullptr);

    // "Good morning" from 5 to 11, "Good afternoon" from 12 to 16, "Good evening" otherwise.
    static QString greeting(const QTime& time);
    // The first word of the person's full name, or "there".
    static QString firstName(const QString& fullName);
    static QString archiveCountText(qint64 saved);
    // The rows with a count above zero, in their fixed order.
    static std::vector<Attention> attention(const ImportQueueModel& model);
    // At most five saved documents, read last first.
    static std::vector<LibraryRow> recent(const std::vector<LibraryRow>& rows);

    FirstRunCard* firstRun() const { return card; }
    QWidget* sections() const { return sectionsPart; }
    QLabel* title() const { return titleLabel; }
    QLabel* dateLine() const { return dateLabel; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void followCounts();
    void followHeader();
    void showAttention();
    void showRecent();
    QWidget* quickActions();
    void pressed(const Attention& row);

    ImportQueueModel* model;
    Actions actions;
    QLabel* titleLabel;
    QLabel* dateLabel;
    QStackedWidget* states;
    FirstRunCard* card;
    QWidget* sectionsPart;
    QVBoxLayout* attentionList = nullptr;
    QVBoxLayout* recentList = nullptr;
    QString shownAttention, shownRecent;
    bool restyled = false;
};

} // namespace qor
