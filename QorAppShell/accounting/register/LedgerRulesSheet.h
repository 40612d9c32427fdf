#pragma once

// The payee rules of the library: each merchant text with the category it files under, and a
// Remove per rule. It neither creates nor edits rules; changed runs after each removal.

#include <money/TransactionCategory.h>

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace qor {

class LoadedView;

struct LedgerRuleRow {
    std::string merchant; // as listed: lower-cased
    std::optional<TransactionCategory> category;
    bool operator==(const LedgerRuleRow&) const = default;
};

// The rules in text order, each with the first category of its id, if any.
std::vector<LedgerRuleRow> ledgerRuleRows(const MerchantRules& rules,
                                          const std::vector<TransactionCategory>& categories);

class LedgerRulesSheet : public QDialog {
    Q_OBJECT
public:
    LedgerRulesSheet(std::function<void()> changed, QWidget* parent = nullptr);
    // Shown window-modal over the parent's window; it deletes itself when closed.
    static LedgerRulesSheet* present(QWidget* parent, std::function<void()> changed);

    void reload();
    void remove(const std::string& merchant);
    const std::optional<std::vector<LedgerRuleRow>>& rows() const { return shown; }
    LoadedView* loaded() const { return area; }
    QPushButton* removeButton(const std::string& merchant) const;
    QPushButton* doneButton() const { return done; }

signals:
    void loadFinished();
    void removeFinished();

private:
    void fill();

    std::function<void()> changed;
    std::optional<std::vector<LedgerRuleRow>> shown;
    LoadedView* area;
    QPushButton* done;
    QObject loads;
    QObject removals;
};

} // namespace qor
