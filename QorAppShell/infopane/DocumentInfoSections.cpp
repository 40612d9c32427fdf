/*
 * Turns a document's card into label and value rows grouped under titled sections, and offers the
 * card as a CSV file. detailLines and accountLines first make plain InfoLine data with absent
 * values already left out, which build then wraps in widgets; holdings and activity go straight to
 * widgets and show a dash for a missing amount. build decides which sections apply and returns
 * them in display order for the caller to lay out. Writing a file and making a correction row are
 * left to the Hooks passed in, so nothing here touches the library beyond asking whether it is
 * unlocked.
 */
#include "infopane/DocumentInfoSections.h"

#include "appearance/AppStyle.h"
#include "library/DocumentMenu.h"
#include "helpers/InfoText.h"
#include "appcore/LibraryLock.h"
#include "appearance/QorButtonStyle.h"

#include <cards/CardCSV.h>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <unicode/numberformatter.h>

namespace qor::DocumentInfoSections {
namespace {

const QString dash = QStringLiteral("\u2014");

QString text(const std::string& s) { return QString::fromStdString(s); }

// Only the presence of a value is tested, so an empty string that is present still adds a row.
void addText(std::vector<InfoLine>& lines, const char* label, const std::optional<std::string>& value) {
    if (value) lines.push_back({QString::fromUtf8(label), text(*value)});
}

void addMoney(std::vector<InfoLine>& lines, const char* label, const std::optional<Cents>& cents,
              const std::optional<std::string>& currency) {
    if (cents) lines.push_back({QString::fromUtf8(label), InfoText::money(*cents, currency)});
}

// Where addMoney leaves the row out, this keeps it and marks the gap, so a holding or an activity
// line without an amount still appears.
QString moneyOrDash(const std::optional<Cents>& cents, const std::optional<std::string>& currency) {
    return cents ? InfoText::money(*cents, currency) : dash;
}

// The share count goes under the value, both on the right edge. Presence decides here too, so a
// count of 0 still gets its line.
QWidget* holdingRow(const CardHolding& holding, const std::optional<std::string>& currency) {
    auto* value = new QWidget;
    auto* lines = new QVBoxLayout(value);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(makeInfoText(moneyOrDash(holding.valueCents, currency)), 0, Qt::AlignRight);
    if (holding.shares)
        lines->addWidget(makeMutedText(sharesText(*holding.shares, QLocale::system().name()), appCaptionFont()), 0,
                         Qt::AlignRight);
    return makeInfoRow(holdingLabel(holding), value);
}

QWidget* activityRow(const CardActivity& entry, const std::optional<std::string>& currency) {
    return makeInfoLine(InfoText::dayOrDash(entry.date), text(entry.description), text(entry.type),
                        moneyOrDash(entry.amountCents, currency));
}

// Makes the CSV before asking for a place to put it, so a card that yields none opens no panel.
// The panel doesn't block: this method returns at once and the writing is done when the panel
// finishes.
void exportCSV(const DocumentCard& card, const QString& fileName, const Hooks& hooks, QWidget* from) {
    const auto csv = CardCSV::csv(card);
    if (!csv || !hooks.exportFile) return;
    auto* panel =
        makeExportPanel(from, QStringLiteral("Export CSV"),
                        QStringLiteral("The copy is not encrypted. Anyone who can open the folder can read it."));
    panel->setObjectName(QStringLiteral("document.csvPanel"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setNameFilter(QStringLiteral("CSV (*.csv)"));
    panel->selectFile(csvFileName(fileName));
    // The bytes and the write function are copied into the handler, because the card and hooks
    // references belong to a call that is over by the time the panel finishes.
    QObject::connect(panel, &QDialog::finished, panel, [panel, bytes = *csv, write = hooks.exportFile](int result) {
        // value(0) gives an empty string for an empty selection, which is then treated like a
        // cancel. deleteLater waits for the event loop, so the panel can still be asked for its
        // parent below.
        const QString path = panel->selectedFiles().value(0);
        panel->deleteLater();
        if (result != QDialog::Accepted || path.isEmpty()) return;
        // The library can lock while the panel is open, so the lock is checked when the file is
        // accepted and not when the panel opens.
        if (!LibraryLock::shared().isUnlocked()) {
            // The box belongs to the panel's parent: as a child of the panel it would be deleted
            // along with it.
            auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Nothing was saved: the library locked."),
                                        QStringLiteral("Nothing was saved: the library locked."), QMessageBox::Ok,
                                        panel->parentWidget());
            box->setInformativeText(QStringLiteral("Unlock it and try again."));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
            return;
        }
        write(path, bytes);
    });
    panel->open();
}

} // namespace

// The order of the calls is the order of the rows. build also uses an empty result as one of the
// reasons to leave "Details" out.
std::vector<InfoLine> detailLines(const DocumentCard& card) {
    std::vector<InfoLine> lines;
    addText(lines, "Number", card.reference);
    addText(lines, "Time", card.time);
    addText(lines, "Location", card.location);
    addMoney(lines, "Subtotal", card.subtotalCents, card.currency);
    addMoney(lines, "Tax", card.taxCents, card.currency);
    addMoney(lines, "Tip", card.tipCents, card.currency);
    addText(lines, "Author", card.author);
    addText(lines, "Recipient", card.recipient);
    addText(lines, "Category", card.category);
    // All tags share one row: "travel" and "hotel" give "travel, hotel".
    if (!card.tags.empty()) {
        QStringList tags;
        for (const std::string& tag : card.tags) tags << text(tag);
        lines.push_back({QStringLiteral("Tags"), tags.join(QStringLiteral(", "))});
    }
    if (card.startsAt) lines.push_back({QStringLiteral("Subscription starts"), InfoText::dayText(*card.startsAt)});
    return lines;
}

std::vector<InfoLine> accountLines(const CardStatement& s, const std::optional<std::string>& currency) {
    std::vector<InfoLine> lines;
    addText(lines, "Institution", s.institution);
    addText(lines, "Holder", s.accountHolder);
    // The last four digits are preferred and shown after four dots, as in "···· 1234". The account
    // number as it was read is shown only when there are no last four.
    if (const auto lastFour = s.accountLastFour())
        lines.push_back({QStringLiteral("Account"), QStringLiteral("\u00b7\u00b7\u00b7\u00b7 ") + text(*lastFour)});
    else
        addText(lines, "Account", s.accountNumber);
    addText(lines, "Type", s.accountType);
    // One end of the period is enough for the row; the end that is missing goes through dayOrDash.
    if (s.periodStart || s.periodEnd)
        lines.push_back({QStringLiteral("Period"), InfoText::dayOrDash(s.periodStart) + QStringLiteral(" \u2013 ") +
                                                       InfoText::dayOrDash(s.periodEnd)});
    addMoney(lines, "Opening balance", s.openingCents, currency);
    addMoney(lines, "Deposits and credits", s.depositsCents, currency);
    addMoney(lines, "Withdrawals and purchases", s.withdrawalsCents, currency);
    addMoney(lines, "Fees", s.feesCents, currency);
    addMoney(lines, "Interest", s.interestCents, currency);
    addMoney(lines, "Closing balance", s.closingCents, currency);
    addMoney(lines, "Minimum payment", s.minimumPaymentCents, currency);
    addMoney(lines, "Credit limit", s.creditLimitCents, currency);
    addMoney(lines, "Available credit", s.availableCreditCents, currency);
    const QString locale = QLocale::system().name();
    if (s.purchaseAPR) lines.push_back({QStringLiteral("Purchase APR"), InfoText::percent(*s.purchaseAPR, locale)});
    if (s.cashAPR) lines.push_back({QStringLiteral("Cash advance APR"), InfoText::percent(*s.cashAPR, locale)});
    addText(lines, "Rewards earned", s.rewardsEarned);
    addText(lines, "Rewards redeemed", s.rewardsRedeemed);
    addText(lines, "Rewards balance", s.rewardsBalance);
    return lines;
}

// A due date that was read gets its row whatever the type. Without one, the row is offered unless
// the type is among those without events.
bool offersDueDate(const DocumentCard& card) {
    return card.dueDate || !InfoText::typesWithoutEvents().contains(card.type);
}

// The same rule as for the due date, with the expiry date as the value that overrides the type.
bool offersExpiry(const DocumentCard& card) {
    return card.expiresAt || !InfoText::typesWithoutEvents().contains(card.type);
}

QString holdingLabel(const CardHolding& holding) {
    if (!holding.symbol) return text(holding.name);
    return text(*holding.symbol) + QStringLiteral(" \u00b7 ") + text(holding.name);
}

// The number follows the given locale: 1234.5 in en_US gives "1,234.5 shares".
QString sharesText(double shares, const QString& locale) {
    // ICU calls do nothing once status holds a failure, so a single test after both calls covers
    // them; Qt's own number format is the fallback.
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale(locale.toLatin1().constData()))
                               .formatDouble(shares, status);
    const icu::UnicodeString count = formatted.toString(status);
    // The buffer is UTF-16 and need not end in a null, so the length is passed along. QString
    // copies the characters, which outlive count that way.
    const QString number = U_FAILURE(status)
                               ? QString::number(shares)
                               : QString(reinterpret_cast<const QChar*>(count.getBuffer()), count.length());
    // Only exactly 1 takes the singular; 0, 0.5 and 1.5 are all "shares".
    return (shares == 1 ? QStringLiteral("%1 share") : QStringLiteral("%1 shares")).arg(number);
}

// The ending is compared with its case, so "Scan.PDF" becomes "Scan.PDF.csv".
QString csvFileName(const QString& fileName) {
    const QString base = fileName.endsWith(QStringLiteral(".pdf")) ? fileName.chopped(4) : fileName;
    return base + QStringLiteral(".csv");
}

std::vector<InfoSection*> build(const DocumentCard& card, const QString& fileName, const Hooks& hooks,
                                QWidget* parent) {
    std::vector<InfoSection*> sections;
    const std::vector<InfoLine> details = detailLines(card);
    // Both date rows come from the correction hook, so without it neither is offered, even for a
    // date that was read.
    const bool due = offersDueDate(card) && hooks.correction;
    const bool expiry = offersExpiry(card) && hooks.correction;
    // The correction rows alone are reason enough for the section: a card with no read details can
    // still be given a due date.
    if (!details.empty() || due || expiry) {
        auto* section = new InfoSection(QStringLiteral("Details"), parent);
        for (const InfoLine& line : details) section->addRow(makeInfoRow(line.label, makeInfoText(line.value)));
        if (due) section->addRow(hooks.correction(CardField::dueDate));
        if (expiry) section->addRow(hooks.correction(CardField::expiry));
        sections.push_back(section);
    }
    if (card.statement) {
        auto* section = new InfoSection(QStringLiteral("Account"), parent);
        for (const InfoLine& line : accountLines(*card.statement, card.currency))
            section->addRow(makeInfoRow(line.label, makeInfoText(line.value)));
        sections.push_back(section);
    }
    if (!card.holdings.empty()) {
        auto* section = new InfoSection(QStringLiteral("Holdings"), parent);
        for (const CardHolding& holding : card.holdings) section->addRow(holdingRow(holding, card.currency));
        sections.push_back(section);
    }
    if (!card.activity.empty()) {
        auto* section = new InfoSection(QStringLiteral("Activity"), parent);
        for (const CardActivity& entry : card.activity) section->addRow(activityRow(entry, card.currency));
        sections.push_back(section);
    }
    // The type alone decides on this section. A card of such a type that yields no CSV still gets
    // the button, and exportCSV then does nothing.
    if (CardCSV::exportableTypes().contains(card.type)) {
        auto* section = new InfoSection(QStringLiteral("Export"), parent);
        auto* button = makeButton(QStringLiteral("Export CSV\u2026"), ButtonVariant::outline, true);
        button->setObjectName(QStringLiteral("document.exportCSV"));
        // Without a hook to write the file the button is shown but can't be pressed.
        button->setEnabled(static_cast<bool>(hooks.exportFile));
        // Card, name and hooks are copied, since the click can come long after build has returned.
        // The window is looked up at the click, when the button has been placed in it.
        QObject::connect(button, &QPushButton::clicked, button,
                         [card, fileName, hooks, button] { exportCSV(card, fileName, hooks, button->window()); });
        section->addRow(makeInfoRow(QStringLiteral("Receipt, statement or holdings as CSV"), button));
        sections.push_back(section);
    }
    return sections;
}

} // namespace qor::DocumentInfoSections
