#pragma once

// Asks the newest question of a notebook chat again, reading every part of every source. On battery
// it first warns how long that takes and asks only once the person confirms.

#include <QToolButton>

#include <cstdint>
#include <optional>

class QMessageBox;

namespace qor {

class ChatModel;
enum class AIMode;

// "a minute", or the whole minutes the parts take in that mode when more than one.
QString readingTimeText(std::int64_t parts, AIMode mode);

class ReadEverythingButton : public QToolButton {
    Q_OBJECT
public:
    static const QString batteryTitle;

    ReadEverythingButton(ChatModel* model, QString question, QWidget* parent = nullptr);

    // The battery warning's text while it shows.
    const std::optional<QString>& warning() const { return warning_; }
    QMessageBox* alert() const { return alert_; }
    // Where the battery state is read; the kernel's own supplies unless a test points elsewhere.
    static void setPowerSupplies(const QString& folder);

private:
    void press();
    void warn(std::int64_t parts, AIMode mode);
    void askEverything();

    ChatModel* model;
    QString question;
    bool checking = false;
    std::optional<QString> warning_;
    QMessageBox* alert_ = nullptr;
};

} // namespace qor
