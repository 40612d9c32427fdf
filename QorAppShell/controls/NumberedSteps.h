#pragma once

// A column of numbered steps, each step's number on a disc beside its words, top-aligned: how
// the first-run card and the e-mail intake page tell how something works.

#include <QWidget>

class QVBoxLayout;

namespace qor {

class NumberedSteps : public QWidget {
    Q_OBJECT
public:
    // muted: a 24-point muted disc, each number spoken as "Step 1"; accent: a 22-point disc tinted
    // with the accent, left out for assistive technology, which reads the words in order.
    enum class Look { muted, accent };

    NumberedSteps(Look look, int spacing, QWidget* parent = nullptr);

    // Adds the next step; the steps take the words' widget.
    void addStep(QWidget* words);
    int count() const { return steps; }

private:
    Look look;
    QVBoxLayout* column;
    int steps = 0;
};

} // namespace qor
