#pragma once

// The summing lines of the financial statements: a label with an amount at the trailing edge, and
// the double rule under a final total.

#include <QString>
#include <QWidget>
#include <cstdint>

namespace qor {

// A subtotal, total or net figure. The amount's digits take equal widths, so the amounts of lines
// above one another line up; tinted, it is red below zero and green otherwise.
class PayablesTotalLine : public QWidget {
    Q_OBJECT
public:
    PayablesTotalLine(const QString& label, std::int64_t cents, bool bold, bool tinted, QWidget* parent = nullptr);

    QString label() const { return title; }
    std::int64_t cents() const { return amount; }
    QString amountText() const;
    QColor amountColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString title;
    std::int64_t amount;
    bool tinted;
};

// Two 1-pixel rules in the border colour with a 1-pixel gap, as wide as their place.
class PayablesDoubleRule : public QWidget {
    Q_OBJECT
public:
    explicit PayablesDoubleRule(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qor
