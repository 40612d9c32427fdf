#pragma once

// The Quick Add grid of the mail rules page: five cards that each add one kind of rule from a
// single typed text. Pressing a card opens its input row (at most one is open); Return or Add
// stores the rule and closes the row, Escape closes it.

#include <records/MailRule.h>

#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QGridLayout;
class QLineEdit;
class QPushButton;

namespace qor {

struct IntakePreset {
    QString id;
    QString title;
    QString detail;
    MailRule::Kind kind;
    MailRule::Action action;
    QString placeholder;
    QString (*pattern)(const QString&);
};
const std::vector<IntakePreset>& intakePresets();

class IntakePresetCard : public QFrame {
    Q_OBJECT
public:
    IntakePresetCard(const IntakePreset& preset, QWidget* parent);
    void setActive(bool on);
    QAbstractButton* button() const { return press; }
    QLineEdit* field() const { return input; }
    QPushButton* addButton() const { return add; }

signals:
    void activated();
    void submitted();
    void escaped();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool active = false;
    QAbstractButton* press;
    QWidget* row;
    QLineEdit* input;
    QPushButton* add;
};

class IntakePresets : public QWidget {
    Q_OBJECT
public:
    using Add = std::function<void(MailRule::Kind, const QString& pattern, MailRule::Action)>;
    explicit IntakePresets(Add add, QWidget* parent = nullptr);
    void activate(const QString& id);
    void submit(const QString& id);
    std::optional<QString> active() const { return active_; }
    IntakePresetCard* card(const QString& id) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void close();
    void arrange(int columns);

    Add add;
    std::optional<QString> active_;
    std::vector<IntakePresetCard*> cards;
    QGridLayout* grid;
    int columns = 0;
};

} // namespace qor
