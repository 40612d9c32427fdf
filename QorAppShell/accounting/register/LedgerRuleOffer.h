#pragma once

// The banner that offers a merchant rule after a category was picked by hand: the category for
// every transaction whose description contains a text the person may shorten first. It stores
// nothing: Create Rule hands the trimmed text to confirm, Not Now calls dismiss.

#include <money/TransactionCategory.h>

#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;

namespace qor {

class Banner;

struct LedgerPendingRule {
    std::string merchant; // the description as the transaction carries it
    TransactionCategory category;
    bool operator==(const LedgerPendingRule&) const = default;
    // The description, a hyphen and the category id: another identity starts a fresh offer.
    QString identity() const;
};

class LedgerRuleOffer : public QWidget {
    Q_OBJECT
public:
    LedgerRuleOffer(LedgerPendingRule rule, std::function<void(const QString&)> confirm, std::function<void()> dismiss,
                    QWidget* parent = nullptr);
    const LedgerPendingRule& rule() const { return pending; }
    QLineEdit* field() const { return text; }
    QPushButton* createButton() const { return create; }
    QPushButton* notNowButton() const { return notNow; }
    Banner* banner() const { return shown; }

private:
    void confirmTrimmed();

    LedgerPendingRule pending;
    std::function<void(const QString&)> confirm;
    std::function<void()> dismiss;
    Banner* shown = nullptr;
    QLineEdit* text;
    QPushButton* notNow;
    QPushButton* create;
};

} // namespace qor
