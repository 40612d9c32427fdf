#pragma once

// "Open a Site": the address of the site where statements are, checked and handed on as a secure
// address to open in the browser, and "Forget Sign-ins" for every site the browser keeps.

#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

class QPushButton;

namespace qor {

class TriggersOpener : public QWidget {
    Q_OBJECT
public:
    // forget removes every site's sign-ins and then runs its argument; by default off the GUI thread.
    using Forget = std::function<void(std::function<void()> done)>;
    explicit TriggersOpener(std::function<void(const QUrl&)> open, Forget forget = {}, QWidget* parent = nullptr);

    static QString hintText();
    void openAddress();
    void askToForget();

    QLineEdit* addressField() const { return address_; }
    QPushButton* openButton() const { return open_; }
    QPushButton* forgetButton() const { return forget_; }
    QLabel* hint() const { return hint_; }
    QLabel* forgotNote() const { return forgot_; }
    QMessageBox* confirmation() const { return asking_; }

private:
    std::function<void(const QUrl&)> opening;
    Forget forgetting;
    QLineEdit* address_;
    QPushButton* open_;
    QPushButton* forget_;
    QLabel* hint_;
    QLabel* forgot_;
    QPointer<QMessageBox> asking_;
};

} // namespace qor
