#pragma once

// Amounts in labels and fields that never show cut: a label that draws its amount whole, or shrunk
// to 80 %, or elided with "…" and the whole amount in its tooltip; a field whose text shrinks as
// it grows so that the largest amount a field takes stays in view.

#include <QLabel>

class QLineEdit;

namespace qor {

class LedgerAmountLabel : public QLabel {
    Q_OBJECT
public:
    explicit LedgerAmountLabel(QWidget* parent = nullptr);
    void setAmount(const QString& text);
    // What the label draws at its width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateTip();
};

// Keeps the field's text in view as typed: down to 80 % of the field's font, and with the whole
// text in its tooltip once even that is too wide.
void fitAmountField(QLineEdit* field);

} // namespace qor
