#pragma once

// What a fetch list shows when it has nothing: a sentence, a longer explanation and up to two
// buttons, centred on a card.

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace qor {

struct TriggersEmptyAction {
    QString label;
    std::function<void()> run;
    QString id; // the button's object name, for assistive technology and tests
};

class TriggersEmptyCard : public QWidget {
    Q_OBJECT
public:
    TriggersEmptyCard(const QString& text, const std::optional<QString>& detail,
                      std::optional<TriggersEmptyAction> action = {}, std::optional<TriggersEmptyAction> second = {},
                      QWidget* parent = nullptr);
    QPushButton* actionButton() const { return action_; }
    QPushButton* secondButton() const { return second_; }

private:
    QPushButton* action_ = nullptr;
    QPushButton* second_ = nullptr;
};

} // namespace qor
