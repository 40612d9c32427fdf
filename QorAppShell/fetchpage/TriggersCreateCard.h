#pragma once

// "Add a Site": a name, the address the browser opens and whether the site repeats every month
// on a day or is added once. The name is the Sites tab's draft, which other parts of the page fill
// in; the card stores the site on the library lane and reports back when it is stored.

#include <records/TriggerSite.h>

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qor {

class AppTasks;

// What the card stores for what was typed, or the sentence that says what is wrong.
struct TriggersNewSite {
    TriggerSite::Source source = TriggerSite::Source::manual;
    std::string title;
    std::string url;
    std::optional<std::int64_t> day;
    bool operator==(const TriggersNewSite&) const = default;
};
struct TriggersCreateCheck {
    std::optional<TriggersNewSite> site;
    QString error;
};
// Name first, then the address, then the demo bank's repeat; the day is clamped into 1 to 31.
TriggersCreateCheck checkNewSite(const QString& name, const QString& address, bool everyMonth, std::int64_t day);

class TriggersCreateCard : public QWidget {
    Q_OBJECT
public:
    static inline const QString once = QStringLiteral("Once");
    static inline const QString everyMonth = QStringLiteral("Every month");

    // nameChanged follows every edit of the name, created runs once a site is stored, cancel on Cancel.
    TriggersCreateCard(AppTasks& tasks, const QString& name, std::function<void(const QString&)> nameChanged,
                       std::function<void()> created, std::function<void()> cancel, QWidget* parent = nullptr);

    void create();
    // The draft changed elsewhere (a bill without a site): the name follows.
    void setName(const QString& name);

    QLineEdit* nameField() const { return name_; }
    QLineEdit* addressField() const { return address_; }
    QComboBox* repeatField() const { return repeat_; }
    QSpinBox* dayField() const { return day_; }
    QWidget* dayRow() const { return dayRow_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showError(const QString& text);
    void updateButtons();
    std::int64_t typedDay() const;

    AppTasks& tasks;
    std::function<void(const QString&)> nameChanged;
    std::function<void()> created;
    std::function<void()> cancelled;
    QObject writes;
    bool storing = false;
    QLineEdit* name_;
    QLineEdit* address_;
    QComboBox* repeat_;
    QSpinBox* day_;
    QWidget* dayRow_;
    QLabel* error_;
    QPushButton* add_;
    QPushButton* cancel_;
};

} // namespace qor
