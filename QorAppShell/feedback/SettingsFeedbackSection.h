#pragma once

// The General settings' last section: one row whose button opens the feedback form, empty and
// about no document.

#include "controls/SettingRows.h"
#include "feedback/FeedbackSheet.h"

#include <QPointer>
#include <functional>

class QPushButton;

namespace qor {

class SettingsFeedbackSection : public SettingsSection {
    Q_OBJECT
public:
    // inputs are handed to every form the section opens.
    explicit SettingsFeedbackSection(std::function<FeedbackSheet::Inputs()> inputs, QWidget* parent = nullptr);
    QPushButton* button() const { return send; }
    FeedbackSheet* sheet() const { return open; }
    void compose();

private:
    std::function<FeedbackSheet::Inputs()> inputs;
    QPushButton* send;
    QPointer<FeedbackSheet> open;
};

} // namespace qor
