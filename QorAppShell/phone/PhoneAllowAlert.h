#pragma once

// Carried by the main window: phone access resumes when the window shows, and a phone that asks
// to pair is put to the person in an alert over whatever page is open.

#include <QObject>
#include <QMessageBox>
#include <QPointer>
#include <cstdint>
#include <optional>

class QWidget;

namespace qor {

class PhoneAccessModel;

class PhoneAllowAlert : public QObject {
    Q_OBJECT
public:
    PhoneAllowAlert(PhoneAccessModel& model, QWidget* window);
    QMessageBox* alert() const { return box; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    PhoneAccessModel& model;
    QWidget* window;
    QPointer<QMessageBox> box;
    std::optional<std::uint64_t> shown;
};

} // namespace qor
