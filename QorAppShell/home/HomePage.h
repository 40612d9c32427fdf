#pragma once

// The home page: the greeting and the day, then either the first-run card of an empty library or
// the import line, what needs attention, three quick actions, what is coming up and the documents
// saved last. One load of the home data feeds the data-driven parts; it runs on the library lane
// and only the newest load started is shown.

#include "appcore/ShellPage.h"
#include "home/AuditHomeData.h"

#include <QDateTime>
#include <QTimer>
#include <QDBusConnection>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace qor {

class AppTasks;
class FirstRunCard;
class HomeSection;
class ImportQueueModel;
class RuledList;

class HomePage : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(ShellPage)> go;
        std::function<void(qint64)> open;
        std::function<void()> upload;
        std::function<void(ShellPage, const QString&)> goTab;
    };
    // One row of "Needs attention": what it counts, and where it leads.
    struct Attention {
        QString icon;
        QString label;
        qint64 count = 0;
        ShellPage page = ShellPage::home;
        std::optional<QString> tab;
        std::function<void(ImportQueueModel&)> filter;
    };
    enum class DataState { loading, loaded, failed };

    // clock stands for the current time; tests hand their own.
    HomePage(ImportQueueModel* model, AppTasks& tasks, Actions actions, QWidget* parent = nullptr,
             std::function<QDateTime()> clock = {});

    // "Good morning" from 5 to 11, "Good afternoon" from 12 to 16, "Good evening" otherwise.
    static QString greeting(const QTime& time);
    // The first word of the person's full name, or "there".
    static QString firstName(const QString& fullName);
    static QString archiveCountText(qint64 saved);
    // The rows with a count above zero, in their fixed order.
    static std::vector<Attention> attention(const AuditHomeData& data, const ImportQueueModel& model,
                                            const QDateTime& now);

    // Starts a load at once; what it finds replaces anything older.
    void reload();
    // The minute's redraw of the header and the times, and the reload when the day has changed.
    void tick();
    // Ticks at once when logind wakes the computer from sleep, whose time no timer counted; the
    // page watches the system bus from the start, tests their own bus.
    void watchResume(QDBusConnection system);

    DataState state() const { return dataState; }
    bool refreshFailed() const { return refreshFailedFlag; }
    const std::optional<AuditHomeData>& data() const { return loaded; }
    int loadsStarted() const { return started; }
    // The minute's timer, so that a test can tell its ticks from a wake's.
    const QTimer& minuteTimer() const { return minute; }
    FirstRunCard* firstRun() const { return card; }
    QWidget* sections() const { return sectionsPart; }
    QLabel* title() const { return titleLabel; }
    QLabel* dateLine() const { return dateLabel; }

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void prepareForSleep(bool starting);

private:
    void followCounts();
    void followHeader();
    void delivered(const std::exception_ptr& error, std::optional<AuditHomeData> data);
    void showData();
    void showAttention();
    void showUpcoming();
    void showRecent();
    QWidget* quickActions(QWidget* parent);
    QWidget* failureRow(const QString& label, QWidget* parent);
    QWidget* recentRow(const LibraryRow& row, const QDateTime& now, QWidget* list);
    void pressed(const Attention& row);
    void armTick();

    ImportQueueModel* model;
    AppTasks& tasks;
    Actions actions;
    std::function<QDateTime()> clock;
    QLabel* titleLabel;
    QLabel* dateLabel;
    QStackedWidget* states;
    FirstRunCard* card;
    QWidget* sectionsPart;
    QWidget* refreshRow;
    QVBoxLayout* attentionBody;
    QVBoxLayout* upcomingSlot;
    QVBoxLayout* recentBody;
    DataState dataState = DataState::loading;
    bool refreshFailedFlag = false;
    std::optional<AuditHomeData> loaded;
    std::optional<qint64> savedKey;
    QString today;
    QTimer debounce;
    QTimer minute;
    int started = 0;
    bool shownOnce = false;
};

} // namespace qor
