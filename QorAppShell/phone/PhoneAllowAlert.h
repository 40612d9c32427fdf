#pragma once

// Carried by the main window: phone access resumes when the window shows, and a phone that asks
// to pair is put to the person in an alert over whatever page is open.

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;
class QWidget;

namespace qor {

class PhoneAccessModel;

// The alert itself: a framed sheet with the app's mark, the question, the code to compare, and
// Allow as its default button beside a plain Don't Allow.
class PhoneAllowSheet : public QDialog {
    Q_OBJECT
public:
    PhoneAllowSheet(const QString& question, const QString& code, QWidget* parent);
    QString text() const;
    QPushButton* allowButton() const { return allow; }
    QPushButton* refuseButton() const { return refuse; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title;
    QPushButton* allow;
    QPushButton* refuse;
};

class PhoneAllowAlert : public QObject {
    Q_OBJECT
public:
    PhoneAllowAlert(PhoneAccessModel& model, QWidget* window);
    PhoneAllowSheet* alert() const { return box; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    PhoneAccessModel& model;
    QWidget* window;
    QPointer<PhoneAllowSheet> box;
    std::optional<std::uint64_t> shown;
};

} // namespace qor
