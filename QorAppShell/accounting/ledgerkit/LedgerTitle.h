#pragma once

#include <QFrame>
#include <QToolButton>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace qor {

// The help button of a ledger page: a question mark whose press opens, or closes, a 260-pixel
// popover with the help text.
class LedgerHelp : public QToolButton {
    Q_OBJECT
public:
    explicit LedgerHelp(const QString& text, QWidget* parent = nullptr);
    bool showing() const;
    QFrame* popover() const { return panel; }

private:
    void toggle();
    QFrame* panel;
};

// The heading block of a ledger page: the title with its help button, a muted detail line under
// it, and the page's actions at the trailing end.
class LedgerTitle : public QWidget {
    Q_OBJECT
public:
    LedgerTitle(const QString& title, std::optional<QString> help = std::nullopt,
                std::optional<QString> detail = std::nullopt, QWidget* parent = nullptr);
    void addAction(QWidget* action);
    QLabel* titleLabel() const { return heading; }

private:
    QLabel* heading;
    QHBoxLayout* actions;
};

} // namespace qor
