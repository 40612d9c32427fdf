#pragma once

// The Feedback page: where feedback goes, and "New Feedback…", which opens the form.

#include "feedback/FeedbackSheet.h"

#include <QPointer>
#include <QWidget>

namespace qor {

class FeedbackPage : public QWidget {
    Q_OBJECT
public:
    // inputs are handed to every form the page opens.
    explicit FeedbackPage(std::function<FeedbackSheet::Inputs()> inputs, QWidget* parent = nullptr);
    FeedbackSheet* sheet() const { return open; }
    void compose();

private:
    std::function<FeedbackSheet::Inputs()> inputs;
    QPointer<FeedbackSheet> open;
};

} // namespace qor
