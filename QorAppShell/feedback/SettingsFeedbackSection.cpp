#include "feedback/SettingsFeedbackSection.h"

#include "appearance/QorButtonStyle.h"

#include <QPushButton>

namespace qor {

SettingsFeedbackSection::SettingsFeedbackSection(std::function<FeedbackSheet::Inputs()> in, QWidget* parent)
    : SettingsSection(QStringLiteral("Feedback"), std::nullopt, parent), inputs(std::move(in)) {
    setObjectName(QStringLiteral("settings.feedbackSection"));
    send = makeButton(QStringLiteral("Send Feedback\u2026"), ButtonVariant::outline, true);
    send->setObjectName(QStringLiteral("settings.feedback"));
    connect(send, &QPushButton::clicked, this, &SettingsFeedbackSection::compose);
    addRow(new SettingRow(QStringLiteral("Send Feedback"),
                          QStringLiteral("Report a bug, request a feature, or ask a question."), send));
}

void SettingsFeedbackSection::compose() {
    FeedbackSheet::present(open, inputs ? inputs() : FeedbackSheet::Inputs{}, window());
}

} // namespace qor

#include "moc_SettingsFeedbackSection.cpp"
