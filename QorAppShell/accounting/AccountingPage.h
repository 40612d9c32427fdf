#pragma once

#include "appcore/ShellPage.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace qor {

class ImportStore;
class LedgerContext;
class ModeSwitch;
class ShellModel;

// The Accounting page: a thin header (breadcrumb, section menu while the sidebar is folded,
// Overview/Advanced switch) over the page of the selected section. The section is the window's
// accounting tab; a request for the reserved currencies section shows the dashboard.
class AccountingPage : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t documentID)>;
    AccountingPage(std::shared_ptr<ImportStore> store, ShellModel* model, Open open, QWidget* parent = nullptr);

    // The section shown: the selected tab, with currencies read as the dashboard.
    AccountingTab contentTab() const { return shownTab; }
    QWidget* section() const { return current; }
    LedgerContext* context() const { return ledger; }

    // The sections each mode lists, in case order.
    static QList<AccountingTab> overviewTabs();
    static QList<AccountingTab> advancedTabs();
    // The case whose raw value is exactly the text; none for titles and labels that differ.
    static std::optional<AccountingTab> tabNamed(const QString& rawValue);

private:
    void showTab();
    void placeSection();
    static void letGo(QWidget* section);
    QWidget* sectionFrame();
    void refreshHeader();
    void modeChanged();

    std::shared_ptr<ImportStore> store;
    ShellModel* model;
    Open open;
    LedgerContext* ledger;
    QWidget* breadcrumb;
    QPushButton* back;
    QLabel* crumbTitle;
    QComboBox* sections;
    ModeSwitch* advanced;
    QWidget* host;
    QWidget* current = nullptr;
    // What holds the shown section in host.
    QWidget* frame = nullptr;
    // What holds current while it waits for its turn to be placed.
    QWidget* waiting = nullptr;
    AccountingTab shownTab = AccountingTab::dashboard;
    bool wasSimple;
};

} // namespace qor
