#include "feedback/FeedbackPage.h"

#include "appcore/AppInfo.h"
#include "appcore/SupportAddress.h"
#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "appearance/QorButtonStyle.h"
#include "controls/PageBody.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

FeedbackPage::FeedbackPage(std::function<FeedbackSheet::Inputs()> in, QWidget* parent)
    : QWidget(parent), inputs(std::move(in)) {
    setObjectName(QStringLiteral("feedback.page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 16, true, this);
    outer->addWidget(body);
    auto* bar = new QWidget(body);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto* start = makeButton(QStringLiteral("New Feedback\u2026"), ButtonVariant::primary, true, bar);
    start->setObjectName(QStringLiteral("feedback.new"));
    setButtonSymbol(start, QStringLiteral("plus"));
    connect(start, &QPushButton::clicked, this, &FeedbackPage::compose);
    row->addWidget(start);
    body->addSection(bar);
    auto* note =
        makeLabel(QStringLiteral("Feedback goes to ") + supportAddress() +
                      QStringLiteral(" by email: Open in Email Program puts your message and the diagnostics you "
                                     "reviewed in a new message of your email program, and you send it from "
                                     "there."),
                  "muted", body, true);
    note->setFont(appBodyFont());
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addSection(note);
}

void FeedbackPage::compose() { FeedbackSheet::present(open, inputs ? inputs() : FeedbackSheet::Inputs{}, this); }

} // namespace qor

#include "moc_FeedbackPage.cpp"
