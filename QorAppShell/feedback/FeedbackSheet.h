#pragma once

// The feedback form: a kind, a severity for bugs, a title and a description, the diagnostics to
// review, and the hand-over to the mail program; when no mail program opens, the whole message
// can be copied instead. Nothing is sent by the application itself.

#include "feedback/FeedbackContext.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace qor {

class AppTasks;
class CheckRow;
class FeedbackChoice;
class Spinner;

class FeedbackSheet : public QDialog {
    Q_OBJECT
public:
    // How a message reaches the mail program; tests hand their own.
    struct Mail {
        // The desktop's composer, answering whether it opened.
        std::function<void(const QString& subject, const QString& body, std::function<void(bool)> done)> compose;
        // The "mailto:" address handed to the desktop; whether it was taken.
        std::function<bool(const QUrl&)> openUrl;
        static Mail desktop();
    };
    struct Inputs {
        AppTasks* tasks = nullptr;
        QString subject;
        std::optional<QString> document;
        std::function<bool()> importing;
        Mail mail = Mail::desktop();
        FeedbackContext::Journal journal;
    };

    static constexpr qsizetype detailLimit = 5000;

    explicit FeedbackSheet(Inputs inputs, QWidget* parent = nullptr);
    // The form as a window-modal sheet over parent; one already open is brought forward instead.
    static FeedbackSheet* present(QPointer<FeedbackSheet>& open, Inputs inputs, QWidget* parent);

    bool canSend() const;
    // Why Open in Email Program is not available yet; none when it is.
    std::optional<QString> problem() const;
    bool waitingForDiagnostics() const;
    QString subjectLine() const;
    QString messageBody() const;
    bool hasChanges() const;
    void openInMail();
    void copyMessage();
    void cancel();

    FeedbackKind kind() const { return kind_; }
    void setKind(FeedbackKind kind);
    void setSeverity(const QString& severity);
    QLineEdit* titleField() const { return title; }
    QPlainTextEdit* detailField() const { return detail; }
    QLabel* counter() const { return count; }
    QLabel* hint() const { return hintLabel; }
    QPushButton* submitButton() const { return submit; }
    QPushButton* copyButton() const { return copy; }
    QPlainTextEdit* diagnosticsBox() const { return diagnosticsText; }
    const QString& diagnostics() const { return gathered; }
    bool failed() const { return failedFlag; }
    CheckRow* includeRow() const { return include; }

signals:
    void diagnosticsReady();

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void gatherDiagnostics();
    void follow();
    void mailOpened(bool accepted);
    void fitToScreen();

    Inputs inputs;
    FeedbackKind kind_ = FeedbackKind::bug;
    QString severity = QStringLiteral("Annoying");
    QString gathered;
    bool failedFlag = false;
    bool closing = false;
    std::vector<FeedbackChoice*> kindTiles;
    std::vector<FeedbackChoice*> severityTiles;
    QScrollArea* body;
    QWidget* severitySection;
    QLineEdit* title;
    QLabel* detailHint;
    QPlainTextEdit* detail;
    QLabel* count;
    CheckRow* include;
    QWidget* diagnosticsPart;
    QPlainTextEdit* diagnosticsText;
    QLabel* hintLabel;
    QLabel* note;
    QLabel* failure;
    QPushButton* copy;
    Spinner* spinner;
    QPushButton* submit;
};

} // namespace qor
