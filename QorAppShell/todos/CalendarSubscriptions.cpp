/*
 * Lists the recurring charges found in the ledger and lets each one become a monthly site in Fetch
 * Statements. load() reads the charges and the existing sites in one library task and keeps the
 * outcome in data_. refresh() builds the rows from data_ and the search text, and follow() calls
 * it when the search or filter changes. hasSite() decides whether a row's button opens the
 * triggers page or a CalendarFetchSheet. The sheet writes one schedule site and then calls back
 * into load(), so the rows are made again from the stored sites.
 */
#include "todos/CalendarSubscriptions.h"

#include "appcore/AppNotifications.h"
#include "appcore/AppTasks.h"
#include "appcore/LedgerText.h"
#include "accountspage/CalendarAccountSection.h"
#include "accountspage/CalendarAccountsTab.h"
#include "appcore/LibraryChanges.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "calendarkit/CalendarControls.h"
#include "calendarpage/CalendarFormFields.h"
#include "controls/ToneLabel.h"
#include "helpers/CalendarLogic.h"
#include "states/LoadedView.h"
#include "webagent/AgentSiteRules.h"

#include <base/HomeCurrency.h>
#include <base/PlainError.h>
#include <findings/MerchantGrouping.h>
#include <ledger/SharedLedgerRows.h>
#include <store/ImportStore.h>
#include <store/cards/EntityNameStore.h>
#include <store/records/TriggerSiteStore.h>
#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

namespace {

// Reduces a text to its merchant stem and splits that into words, so names are compared by whole
// words and not by letters. A text with nothing left gives an empty list.
std::vector<std::string> stemWords(const std::string& text) {
    std::vector<std::string> words;
    for (const QString& word : qtext(merchantStem(text)).split(u' ', Qt::SkipEmptyParts))
        words.push_back(word.toStdString());
    return words;
}

// True when run appears in words as neighbours in the same order: "city gas" is found in "north
// city gas" but not in "city north gas".
bool runOf(const std::vector<std::string>& run, const std::vector<std::string>& words) {
    // std::search finds an empty run at the very start, so without this line a site with no usable
    // words would match nearly every charge.
    if (run.empty()) return false;
    return std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
}

std::vector<QString> hostLabels(const std::string& url) {
    const auto host = QUrl(qtext(url)).host().toLower();
    std::vector<QString> labels;
    for (const QString& label : host.split(u'.')) labels.push_back(label);
    // Splitting an empty host still yields one empty label, which would otherwise pass for a real
    // one.
    if (host.isEmpty()) labels.clear();
    return labels;
}

QString amountText(const RecurringCharge& charge) {
    return qtext(HomeCurrency::currencyText(charge.cents, HomeCurrency::cachedCode()));
}

} // namespace

// Tells whether a site already covers the charge, by looking for the site's words inside the
// merchant's. The direction matters: if merchantStem() keeps the words as they are, a site titled
// "Streamly" covers the charge "Streamly Plus", but a site titled "Streamly Plus Premium" does
// not.
bool hasSite(const RecurringCharge& charge, const std::vector<TriggerSite>& sites) {
    const std::vector<std::string> words = stemWords(charge.merchant);
    for (const TriggerSite& site : sites) {
        // Sites with an email source do not count, so a charge with nothing else still gets the
        // offer to add one.
        if (site.source == TriggerSite::Source::email) continue;
        std::vector<std::string> texts{site.title};
        const std::vector<QString> labels = hostLabels(site.url);
        if (!labels.empty()) {
            const std::size_t from = labels.size() >= 2 ? labels.size() - 2 : 0;
            QStringList tail;
            for (std::size_t i = from; i < labels.size(); ++i) tail << labels[i];
            texts.push_back(tail.join(u'.').toStdString());
            // The label before the last is also tried alone, here streamly. Shorter ones are
            // skipped because they seldom name a company: in shop.co.uk that label is "co".
            if (labels.size() >= 2 && labels[labels.size() - 2].size() >= 3)
                texts.push_back(labels[labels.size() - 2].toStdString());
        }
        for (const std::string& text : texts)
            if (runOf(stemWords(text), words)) return true;
    }
    return false;
}

// Looks for a word in the merchant's name that is itself a web address and returns the first one
// in lower case. "Payment Acme.Example 42" gives acme.example, provided normalizedWebAddress()
// accepts that word. The word is returned as written there, not in its normalized form.
std::optional<QString> suggestedWebAddress(const QString& merchant) {
    for (const QString& piece : merchant.split(u' ', Qt::SkipEmptyParts)) {
        const QString word = piece.toLower();
        const auto address = normalizedWebAddress(word.toStdString());
        if (!address) continue;
        const QStringList labels = address->host().split(u'.');
        // The host needs at least two labels and none may be empty, so a plain word or one that
        // ends in a full stop is passed over.
        if (labels.size() < 2 || labels.contains(QString())) continue;
        const QString& top = labels.last();
        // The last label must be two or more letters, which keeps out words such as v1.25 whose
        // last part is a number.
        if (top.size() >= 2 && std::all_of(top.begin(), top.end(), [](QChar c) { return c.isLetter(); })) return word;
    }
    return std::nullopt;
}

// nextDue() is asked without a day here, so its answer may already lie in the past, and the label
// then says so.
QString nextDueLabel(const RecurringCharge& charge, const QDateTime& now) {
    const std::string next = charge.nextDue();
    const QString today = calendarDayString(now);
    // The days are compared as text, which follows the calendar as long as both put the year first
    // and pad with zeros. A charge due today is not less than today and reads "Next".
    return (qtext(next) < today ? QStringLiteral("Was due ") : QStringLiteral("Next ")) +
           calendarDayText(qtext(next), now);
}

// Takes the day of the month from the last two characters of the last charge's date: 2026-03-31
// gives 31. A date that is too short or does not end in a number gives 1.
std::int64_t monthDay(const RecurringCharge& charge) {
    if (charge.last.size() < 2) return 1;
    return readDecimalInteger(qtext(charge.last.substr(charge.last.size() - 2)), false).value_or(1);
}

QString chargeLine(const RecurringCharge& charge, const QDateTime& now) {
    return amountText(charge) + QStringLiteral(" a month \u00B7 ") + QString::number(charge.count) +
           QStringLiteral(" charges, the last on ") + calendarDayText(qtext(charge.last), now);
}

// Keeps the charges in their given order. A search of nothing but blanks lists them all; otherwise
// the trimmed text may stand anywhere in the merchant's name, in upper or lower case.
std::vector<RecurringCharge> searchedCharges(const std::vector<RecurringCharge>& charges, const QString& search) {
    const QString trimmed = trimBlanks(search);
    std::vector<RecurringCharge> listed;
    for (const RecurringCharge& charge : charges)
        if (trimmed.isEmpty() || qtext(charge.merchant).contains(trimmed, Qt::CaseInsensitive))
            listed.push_back(charge);
    return listed;
}

// Starts the form from the charge: the merchant is the name, and the address is filled in when the
// merchant's name contains one. Nothing is stored until add() has passed its checks.
CalendarFetchSheet::CalendarFetchSheet(AppTasks& tasks, const RecurringCharge& charge, std::function<void()> added,
                                       QWidget* parent)
    : QDialog(parent), tasks(tasks), charge(charge), added(std::move(added)) {
    setObjectName(QStringLiteral("calendar.fetchSheet"));
    QVBoxLayout* column = calendarSheetColumn(this, QStringLiteral("Fetch Monthly"), 448);
    name = new QLineEdit(qtext(charge.merchant), this);
    name->setPlaceholderText(QStringLiteral("Name"));
    name->setAccessibleName(QStringLiteral("Name"));
    name->setFixedHeight(36);
    column->addWidget(calendarLabeled(QStringLiteral("Name"), name, this));
    address = new QLineEdit(suggestedWebAddress(qtext(charge.merchant)).value_or(QString()), this);
    address->setPlaceholderText(example);
    address->setAccessibleName(QStringLiteral("Web address"));
    address->setFixedHeight(36);
    connect(address, &QLineEdit::returnPressed, this, &CalendarFetchSheet::add);
    column->addWidget(calendarLabeled(QStringLiteral("Web address"), address, this));
    const QDateTime now = QDateTime::currentDateTime();
    // Passes today to nextDue(), unlike nextDueLabel(), because the sheet speaks of a fetch still
    // to come.
    const QString next = calendarDayText(qtext(charge.nextDue(calendarDayString(now).toStdString())), now);
    column->addWidget(new ToneLabel(QStringLiteral("Every month on day %1, next %2").arg(monthDay(charge)).arg(next),
                                    appBodyFont(), Theme::mutedForeground, this));
    error = new ToneLabel({}, appBodyFont(), Theme::destructiveText, this);
    error->setObjectName(QStringLiteral("calendar.fetchError"));
    error->setWordWrap(true);
    error->hide();
    column->addWidget(error);
    QHBoxLayout* buttons = nullptr;
    std::tie(buttons, addButton_) = calendarSheetButtons(this, QStringLiteral("Add to Fetch Statements"));
    connect(addButton_, &QPushButton::clicked, this, &CalendarFetchSheet::add);
    column->addLayout(buttons);
    // Any edit takes away an error that belonged to the earlier text. The button needs both fields
    // to hold more than blanks; whether the address is usable is left to add().
    const auto edited = [this] {
        error->hide();
        addButton_->setEnabled(!trimBlanks(name->text()).isEmpty() && !trimBlanks(address->text()).isEmpty());
    };
    connect(name, &QLineEdit::textChanged, this, edited);
    connect(address, &QLineEdit::textChanged, this, edited);
    // Run once by hand, since the fields were filled before the connections were made. Without a
    // suggested address the button therefore starts disabled.
    edited();
    address->setFocus();
}

void CalendarFetchSheet::showError(const QString& text) {
    error->setText(text);
    error->show();
    announce(this, text);
}

// Checks the fields itself, because Return in the address field calls it directly, even while the
// button is disabled. It then stores the site and closes the sheet only if that worked.
void CalendarFetchSheet::add() {
    const QString title = trimBlanks(name->text());
    const auto url = normalizedWebAddress(address->text().toStdString());
    if (title.isEmpty() || !url) {
        showError(QStringLiteral("Enter a web address like ") + example + u'.');
        return;
    }
    // The detail and the day come from the charge, so the site keeps the charge's amount and day
    // whatever name the user typed.
    const std::string detail = (amountText(charge) + QStringLiteral(" a month")).toStdString();
    const std::int64_t day = monthDay(charge);
    // The first lambda works on the store with plain copies and needs nothing from the sheet. The
    // second touches the widgets, so it is the one that captures this.
    tasks.library(
        &writes,
        [title = title.toStdString(), detail, link = url->toString().toStdString(), day](ImportStore& store) {
            return store.triggers().addTriggerSite(TriggerSite::Source::schedule, title, detail, link, day,
                                                   std::nullopt);
        },
        [this](const Outcome<std::int64_t>& outcome) {
            // After a failure the sheet stays open with its fields as typed, so the user can try
            // again.
            if (!outcome.ok()) {
                showError(qtext(PlainError::report(outcome.error(), "Couldn't add the reminder. Try again.")));
                return;
            }
            // The callback is optional, and it runs before accept() closes the sheet.
            if (added) added();
            accept();
        });
}

// Every reading goes through load(): the first one at the end of this constructor, the retry
// offered after a failure, and each later change in the library.
CalendarSubscriptions::CalendarSubscriptions(AppTasks& tasks, QWidget* parent) : QWidget(parent), tasks(tasks) {
    setObjectName(QStringLiteral("calendar.subscriptions"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    state = new LoadedView(
        QStringLiteral("Couldn\u2019t read the subscriptions"), 1, [this] { load(); }, std::nullopt, this);
    state->setLoading();
    column->addWidget(state);
    // The kinds listed cover what load() draws on: transactions, the names that group them and the
    // stored sites.
    LibraryChanges::onChange(this,
                             StoreChange::books | StoreChange::money | StoreChange::records | StoreChange::documents |
                                 StoreChange::cards,
                             [this] { load(); });
    load();
}

void CalendarSubscriptions::load() {
    tasks.library(
        &loads,
        [](ImportStore& store) {
            CalendarSubscriptionData made;
            made.charges = findRecurringCharges(*sharedUncoveredTransactions(store),
                                                store.entityNames().entityResolver(), HomeCurrency::cachedCode());
            // Only the sites may fail quietly. An exception from the charges above is not caught
            // here and leaves the lambda, and with it the whole reading.
            try {
                made.sites = store.triggers().triggerSites();
            } catch (const std::exception&) {
                // Without the sites every row offers to make one.
            }
            return made;
        },
        [this](const Outcome<CalendarSubscriptionData>& outcome) {
            if (outcome.ok()) {
                data_ = {CalendarLoad<CalendarSubscriptionData>::Phase::loaded, outcome.value(), {}};
            } else {
                // The value is emptied along with the failure, so charges from an earlier reading
                // are not listed after a failed one.
                data_ = {CalendarLoad<CalendarSubscriptionData>::Phase::failed,
                         {},
                         qtext(PlainError::report(outcome.error(), loadFailed.toStdString()))};
                // Must be set here, because refresh() returns before it reaches the state view
                // when nothing is loaded.
                state->setFailed(data_.failure);
            }
            refresh();
            // Sent after the rows are in place, and after a failed reading as well, so a listener
            // has to look at the outcome.
            emit loaded();
        });
}

// refresh() makes every row anew, so a call that changes neither value returns early.
void CalendarSubscriptions::follow(const QString& text, bool on) {
    if (text == search && on == filtered) return;
    search = text;
    filtered = on;
    refresh();
}

std::vector<RecurringCharge> CalendarSubscriptions::listed() const {
    return data_.loaded() ? searchedCharges(data_.value.charges, search) : std::vector<RecurringCharge>{};
}

// The index follows the order of listed(), since refresh() adds one button per charge. An index
// outside the list gives null.
QPushButton* CalendarSubscriptions::rowButton(int index) const {
    return index >= 0 && index < static_cast<int>(buttons.size()) ? buttons[static_cast<std::size_t>(index)] : nullptr;
}

void CalendarSubscriptions::openSheet(const RecurringCharge& charge) {
    // One sheet at a time: another click while sheet_ is set does nothing.
    if (sheet_) return;
    // The callback is kept by the sheet, so it holds a guarded pointer that turns null if this
    // widget is destroyed, and the reading is then skipped.
    QPointer<CalendarSubscriptions> self(this);
    auto* sheet = new CalendarFetchSheet(
        tasks, charge,
        [self] {
            if (self) self->load();
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = sheet;
    // open() returns at once, which is why the sheet lives on the heap and is set to delete itself
    // when it closes.
    sheet->open();
}

void CalendarSubscriptions::refresh() {
    const std::vector<RecurringCharge> charges = listed();
    // A failure shows; a section with nothing to list does not.
    const bool failed = data_.phase == CalendarLoad<CalendarSubscriptionData>::Phase::failed;
    // The filter hides even a failure. Before the first reading ends there are no charges and no
    // failure, so the section stays hidden then too.
    setVisible(!filtered && (failed || !charges.empty()));
    // After a failure there are no rows to build, and the message set by load() stays in place.
    if (!data_.loaded()) return;
    // The section is made again with its count; whether it was collapsed carries over.
    const bool collapsed = section && section->isCollapsed();
    // The old pointers lead into the section that is about to be replaced. The list must be empty
    // before made fills it again, or rowButton() would return buttons of the earlier rows.
    buttons.clear();
    const QDateTime now = QDateTime::currentDateTime();
    // Builds the rows inside the holder that the section passes in. It captures charges and now by
    // reference, so it must be called before refresh() returns.
    const auto made = [&](QWidget* holder) {
        auto* rowsBlock = new QWidget(holder);
        auto* rows = new QVBoxLayout(rowsBlock);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const RecurringCharge& charge : charges) {
            auto* row = new ToneFill([] { return Theme::background(); }, 0, rowsBlock);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(4, 12, 4, 12);
            line->setSpacing(8);
            auto* symbol = new QLabel(row);
            symbol->setPixmap(symbolPixmap(QStringLiteral("arrow.triangle.2.circlepath"), Theme::mutedForeground(), 14,
                                           devicePixelRatioF()));
            line->addWidget(symbol);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(6);
            texts->addWidget(new ToneLabel(qtext(charge.merchant), appLabelFont(), Theme::foreground, row));
            texts->addWidget(new ToneLabel(chargeLine(charge, now), appCaptionFont(), Theme::mutedForeground, row));
            // The stretch goes to the texts, which pushes the due date and the button to the right
            // edge.
            line->addLayout(texts, 1);
            line->addSpacing(8);
            line->addWidget(new ToneLabel(nextDueLabel(charge, now), appBodyFont(), Theme::foreground, row));
            // Decides the button's text, its tooltip, its accessible name and what a click does,
            // so these four cannot disagree.
            const bool served = hasSite(charge, data_.value.sites);
            auto* button =
                makeButton(served ? QStringLiteral("In Fetch Statements") : QStringLiteral("Fetch Monthly\u2026"),
                           ButtonVariant::outline, true, row);
            const QString merchant = qtext(charge.merchant);
            button->setToolTip(served ? QStringLiteral("Already a site in Fetch Statements. Click to open it")
                                      : QStringLiteral("Add a monthly site to Fetch Statements"));
            button->setAccessibleName(served ? merchant + QStringLiteral(" in Fetch Statements")
                                             : QStringLiteral("Fetch ") + merchant + QStringLiteral(" monthly"));
            // The click comes long after charges, a local of refresh(), is gone, so the second
            // connection keeps its own copy of the charge.
            if (served)
                connect(button, &QPushButton::clicked, this,
                        [] { AppNotifications::shared().postShowPage(ShellPage::triggers); });
            else
                connect(button, &QPushButton::clicked, this, [this, charge] { openSheet(charge); });
            line->addWidget(button);
            buttons.push_back(button);
            // The line is added before its row, so each row has one above it and none follows the
            // last.
            auto* rule = new ToneFill([] { return Theme::border(); }, 0, rowsBlock);
            rule->setFixedHeight(1);
            rows->addWidget(rule);
            rows->addWidget(row);
        }
        return rowsBlock;
    };
    section = new CalendarAccountSection(QStringLiteral("Subscriptions"), int(charges.size()), made, state);
    section->setObjectName(QStringLiteral("calendar.subscriptionsSection"));
    // The new section knows nothing of the old one, so the state read before the rebuild is
    // applied before it becomes the content.
    section->setCollapsed(collapsed);
    state->setContent(section);
}

// The view is a child of the tab, so the plain pointer in the lambda stays good for as long as the
// tab does. The tab passes its search and filter on through follow().
void placeCalendarSubscriptions(CalendarAccountsTab& tab, AppTasks& tasks) {
    auto* view = new CalendarSubscriptions(tasks, &tab);
    tab.setBelow(view, [view](const QString& search, bool filtered) { view->follow(search, filtered); });
}

} // namespace qor

#include "moc_CalendarSubscriptions.cpp"
