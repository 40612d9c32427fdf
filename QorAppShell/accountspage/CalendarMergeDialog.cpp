/*
 * Lays out a fixed-width form in which one of several accounts is chosen as the one to keep, with
 * texts computed from those accounts. Each account's id is put on its radio button as a property;
 * a click on the button, or on the text beside it, goes through the button group to pick, which
 * stores the id. showKept then sets the radio buttons and the confirm button from what kept
 * returns. Confirming passes that same id to the callback, while Cancel rejects the dialog.
 */
#include "accountspage/CalendarMergeDialog.h"

#include "accountspage/AccountsPageParts.h"
#include "accountspage/CalendarAccountRow.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "controls/ToneLabel.h"

#include <services/Inflected.h>
#include <theme/Theme.h>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qor {

namespace {

// The tallest the scrolling list of options gets; more options than fit are scrolled to.
constexpr int choicesHeight = 300;

// An option's text, wrapped to the dialog's width; a click on it picks the option.
class OptionText : public QLabel {
public:
    OptionText(const QString& text, QRadioButton* option, QWidget* parent) : QLabel(text, parent), option(option) {
        setWordWrap(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // click() and not setChecked(), because the button group emits buttonClicked only for clicks,
    // and that signal is what leads to pick.
    void mousePressEvent(QMouseEvent*) override { option->click(); }

private:
    // Not owned: the button and this label are both children of the options widget and go away
    // with it.
    QRadioButton* option;
};

} // namespace

QString mergeOptionText(const CalendarAccount& account) {
    QString name = qtext(account.institution);
    // An account without a number gets no trailing space before the bracket.
    if (account.number) name += QLatin1Char(' ') + qtext(*account.number);
    // Every status other than active reads "No recent documents".
    const QString description =
        calendarAccountTypeLabel(qtext(account.type)) + QStringLiteral(", ") +
        (account.status == CalendarAccount::Status::active ? QStringLiteral("Active")
                                                           : QStringLiteral("No recent documents"));
    // The format's %lld stands for a long long, so the size is cast to exactly that.
    const QString count =
        qtext(inflected("^[%lld document](inflect: true)", static_cast<long long>(account.sources.size())));
    return name + QStringLiteral(" (") + description + QStringLiteral("; ") + count + QLatin1Char(')');
}

QString mergeExplanation(std::size_t accounts) {
    // The count is unsigned, so 0 - 1 would wrap to a huge number. Two accounts give 1 other and
    // the singular sentence; five give "the other 4 accounts".
    const std::size_t others = accounts == 0 ? 0 : accounts - 1;
    if (others == 1) return QStringLiteral("Choose the account to keep. The other account's documents move to it.");
    return QStringLiteral("Choose the account to keep. The documents of the other %1 accounts move to it.").arg(others);
}

QString mergeConsequence(const std::vector<CalendarAccount>& accounts) {
    // The kept account's own documents count too: accounts with 5, 2 and 1 sources give 8
    // documents and 2 removed accounts.
    long long documents = 0;
    for (const CalendarAccount& account : accounts) documents += static_cast<long long>(account.sources.size());
    // Cast to a signed type before subtracting, with the empty list held at 0.
    const long long others = accounts.empty() ? 0 : static_cast<long long>(accounts.size()) - 1;
    return qtext(inflected("^[%lld document](inflect: true) will belong to the account you keep; ^[%lld "
                           "account](inflect: true) will be removed. Unmerge splits them again.",
                           documents, others));
}

CalendarMergeDialog::CalendarMergeDialog(std::vector<CalendarAccount> chosen, std::function<void(const QString&)> merge,
                                         QWidget* parent)
    : QDialog(parent), accounts(std::move(chosen)), merge(std::move(merge)) {
    setObjectName(QStringLiteral("accounts.mergeDialog"));
    setWindowTitle(QStringLiteral("Merge Accounts"));
    setFixedWidth(512);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* top = new QVBoxLayout;
    top->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Merge Accounts"), this);
    title->setFont(appFont(18, QFont::DemiBold));
    markAccessibleHeading(title);
    top->addWidget(title);
    // accounts is the member here, already filled; the parameter chosen has been moved from.
    auto* explanation = new ToneLabel(mergeExplanation(accounts.size()), appBodyFont(), mutedInk, this);
    explanation->setObjectName(QStringLiteral("accounts.mergeExplanation"));
    explanation->setWordWrap(true);
    top->addWidget(explanation);
    column->addLayout(top);

    column->addWidget(new ToneLabel(QStringLiteral("Account to keep"), appCaptionFont(), mutedInk, this));

    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    auto* options = new QWidget;
    options->setAccessibleName(QStringLiteral("Account to keep"));
    auto* list = new QVBoxLayout(options);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    // A button group is exclusive by default, so at most one option is checked.
    group = new QButtonGroup(this);
    for (const CalendarAccount& account : accounts) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* option = new QRadioButton(options);
        // The id travels with the button: the click handler and showKept both read it back, so
        // neither depends on the buttons' order.
        option->setProperty("accountID", qtext(account.id));
        option->setAccessibleName(mergeOptionText(account));
        group->addButton(option);
        // Keeps the radio button beside the first line when the text wraps onto more.
        line->addWidget(option, 0, Qt::AlignTop);
        line->addWidget(new OptionText(mergeOptionText(account), option, options), 1);
        list->addLayout(line);
    }
    // Takes up spare height, so that a few options stay together at the top.
    list->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("accounts.mergeChoices"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(options);
    scroll->setMaximumHeight(choicesHeight);
    // Measured only now that the options are in place. A list 120 high gets a minimum of 120, one
    // 900 high gets 300 and scrolls.
    scroll->setMinimumHeight(std::min(choicesHeight, options->sizeHint().height()));
    column->addWidget(scroll);
    connect(group, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* button) { pick(button->property("accountID").toString()); });

    auto* consequence = new ToneLabel(mergeConsequence(accounts), appBodyFont(), mutedInk, this);
    consequence->setObjectName(QStringLiteral("accounts.mergeConsequence"));
    consequence->setWordWrap(true);
    column->addWidget(consequence);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    QPushButton* cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, false, this);
    // Push buttons in a dialog are auto-default and take over Enter while focused; without this
    // Cancel would compete with the merge button's default.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    mergeButton_ = makeButton(QStringLiteral("Merge Accounts"), ButtonVariant::primary, false, this);
    mergeButton_->setObjectName(QStringLiteral("accounts.mergeConfirm"));
    mergeButton_->setDefault(true);
    connect(mergeButton_, &QPushButton::clicked, this, [this] {
        // The id is read at the click, so the latest pick counts. this-> names the member, since
        // plain merge would mean the constructor's parameter, which has been moved from.
        if (const auto id = kept()) this->merge(*id);
    });
    buttons->addWidget(mergeButton_);
    column->addLayout(buttons);
    // Last, because showKept uses group and mergeButton_, which hold no value until the lines
    // above set them.
    showKept();
}

// Falls back to the first account without storing it, so keeper stays empty until pick is called.
std::optional<QString> CalendarMergeDialog::kept() const {
    if (keeper) return keeper;
    if (accounts.empty()) return std::nullopt;
    return qtext(accounts.front().id);
}

void CalendarMergeDialog::pick(const QString& id) {
    keeper = id;
    showKept();
}

void CalendarMergeDialog::showKept() {
    const std::optional<QString> shown = kept();
    // In an exclusive group the checked button ignores setChecked(false); checking the kept one is
    // what clears the earlier choice. setChecked emits no buttonClicked, so this does not lead
    // back to pick.
    for (QAbstractButton* button : group->buttons())
        button->setChecked(shown && button->property("accountID").toString() == *shown);
    // Without accounts there is nothing to keep, and the merge cannot be confirmed.
    mergeButton_->setEnabled(shown.has_value());
}

} // namespace qor

#include "moc_CalendarMergeDialog.cpp"
