/*
 * Lays out a card's items as a grid of description, category and amount, with a hairline between
 * neighbours. For each item build() formats the amount and the price note once and gives them to
 * two cells: the amount cell shows them, and the description cell adds them to its accessible
 * name. The category cell is a menu if there are categories and a callback, and plain text
 * otherwise. A choice leaves through setCategory with the item's index; nothing here alters the
 * card or refreshes the cell afterwards.
 */
#include "infopane/DocumentInfoItems.h"

#include "appearance/AppStyle.h"
#include "controls/Hairline.h"
#include "helpers/CategoryColors.h"
#include "helpers/InfoText.h"
#include "appearance/Symbols.h"
#include "appearance/TextTone.h"
#include "theme/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <unicode/numberformatter.h>

#include <optional>

namespace qor::DocumentInfoItems {
namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// Compares as QString so that case is ignored beyond ASCII too: "CAFÉ" equals "café".
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return text(a).compare(text(b), Qt::CaseInsensitive) == 0;
}

// Formats by the given locale, so 1.5 reads "1,5" under de_DE. If ICU reports a failure, Qt's
// locale-independent number text is used instead.
QString quantityText(double quantity, const QString& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale(locale.toLatin1().constData()))
                               .formatDouble(quantity, status);
    // ICU calls do nothing once status holds a failure, so the single check below covers both
    // steps.
    const icu::UnicodeString shown = formatted.toString(status);
    if (U_FAILURE(status)) return QString::number(quantity);
    // Both sides hold UTF-16. The length is given because the buffer need not end in a NUL, and
    // QString copies the characters before shown goes away.
    return QString(reinterpret_cast<const QChar*>(shown.getBuffer()), shown.length());
}

// The category as a chip: its icon and name in a capsule of its colour, dashed when taken from
// the document.
QLabel* chip(const TransactionCategory& category, bool ruled, QWidget* parent) {
    auto* label = new QLabel(text(category.icon) + QStringLiteral(" ") + text(category.name), parent);
    label->setObjectName(QStringLiteral("document.categoryChip"));
    label->setFont(appFont(12, QFont::Medium));
    label->setMaximumWidth(160);
    label->setToolTip(text(category.name));
    label->setProperty("ruled", ruled);
    // The category's colour is a name of the categories' palette ("emerald"), or a colour text; a
    // category without one takes the accent of the appearance in force.
    const QString stored = QString::fromStdString(category.color);
    const std::optional<QColor> palette = categoryPaletteColor(stored);
    // The captures are copies because the function may run after chip() has returned. The accent
    // is looked up inside it, so each run takes the one then in force; an empty or unknown colour
    // text makes an invalid QColor and ends up there.
    keepThemedSheet(label, [ruled, own = palette ? *palette : QColor(stored)] {
        const QColor tint = own.isValid() ? own : Theme::accent();
        // The first arg() fills %1 and %2 together, and each later one fills the lowest number
        // left. A solid chip in #10b981 gets that border and rgba(16, 185, 129, 40) behind it.
        return QStringLiteral("QLabel { border: 1px %1 %2; border-radius: 10px; padding: 1px 8px; "
                              "background: rgba(%3, %4, %5, 40); }")
            .arg(ruled ? QStringLiteral("dashed") : QStringLiteral("solid"), tint.name())
            .arg(tint.red())
            .arg(tint.green())
            .arg(tint.blue());
    });
    return label;
}

QWidget* categoryCell(const CardItem& item, std::int64_t ord, const DocumentCard& card,
                      const std::vector<TransactionCategory>& categories, const SetCategory& setCategory,
                      QWidget* parent) {
    const auto name = itemCategoryName(item, card);
    // With nothing to choose from, or nobody to tell, a menu would be useless.
    if (categories.empty() || !setCategory) {
        auto* plain = makeMutedText(name ? text(*name) : QString(), appCaptionFont());
        plain->setParent(parent);
        plain->setObjectName(QStringLiteral("document.itemCategory"));
        return plain;
    }
    // True when the item has a category itself instead of borrowing the receipt's. It decides the
    // chip's outline, the tooltip, the ticked entry and whether the menu can undo the choice.
    const bool own = item.category.has_value();
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("document.itemCategory"));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    button->setMinimumHeight(28);
    auto* inside = new QHBoxLayout(button);
    inside->setContentsMargins(4, 0, 4, 0);
    inside->setSpacing(4);
    // A name that isn't among the categories is still shown, as muted text without a chip; the
    // word "Category" appears when there is no name at all.
    if (const auto found = match(name, categories)) {
        inside->addWidget(chip(*found, !own, button));
    } else {
        auto* shown = makeMutedText(name ? text(*name) : QStringLiteral("Category"), appCaptionFont());
        shown->setParent(button);
        inside->addWidget(shown);
    }
    auto* chevron = new QLabel(button);
    chevron->setPixmap(symbolPixmap(QStringLiteral("chevron.down"), Theme::mutedForeground(), 10));
    inside->addWidget(chevron);
    // Lets clicks on the chip and chevron reach the button beneath them. It has to come after the
    // last label is added, or that label would catch the mouse itself.
    for (QLabel* label : button->findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A tool button sizes itself by its own text and icon, not by a layout placed inside it, so
    // the width is taken from the finished layout.
    button->setMinimumWidth(inside->sizeHint().width());
    button->setToolTip(own ? QStringLiteral("This item's category")
                           : QStringLiteral("The receipt's category. Choose one for this item."));
    button->setAccessibleName(QStringLiteral("Category of ") + text(item.description) + QStringLiteral(": ") +
                              (name ? text(*name) : QStringLiteral("none")));
    auto* menu = new QMenu(button);
    for (const TransactionCategory& category : categories) {
        QAction* entry = menu->addAction(text(category.name));
        entry->setCheckable(true);
        // A borrowed category leaves every entry unticked.
        entry->setChecked(own && *item.category == category.name);
        // Copies the name and the callback, since the menu outlives this loop and the caller's
        // references.
        QObject::connect(entry, &QAction::triggered, button,
                         [setCategory, ord, chosen = category.name] { setCategory(ord, chosen); });
    }
    // Passing nullopt drops the item's own category, so the entry appears just for items that have
    // one.
    if (own) {
        menu->addSeparator();
        QAction* same = menu->addAction(QStringLiteral("Same as the Receipt"));
        same->setObjectName(QStringLiteral("document.sameAsReceipt"));
        QObject::connect(same, &QAction::triggered, button, [setCategory, ord] { setCategory(ord, std::nullopt); });
    }
    button->setMenu(menu);
    return button;
}

// The amount and note are shown in another column but spoken here, so a screen reader gets the
// item in one go: name, detail, amount, note.
QWidget* descriptionCell(const CardItem& item, const QString& amount, const std::optional<QString>& note,
                         QWidget* parent) {
    auto* cell = new QWidget(parent);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(2);
    const QString name = itemName(item, QLocale::system().name());
    auto* shown = makeMutedText(name, appBodyFont());
    shown->setWordWrap(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(shown);
    QStringList spoken{name};
    if (const auto detail = itemDetailText(item)) {
        auto* line = makeMutedText(*detail, appCaptionFont());
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(line);
        spoken << *detail;
    }
    spoken << amount;
    if (note) spoken << *note;
    cell->setAccessibleName(spoken.join(QStringLiteral(", ")));
    return cell;
}

// Uses the same top margin and font as the description cell, which keeps the amount level with the
// first line of the name.
QWidget* amountCell(const QString& amount, const std::optional<QString>& note, QWidget* parent) {
    auto* cell = new QWidget(parent);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(2);
    auto* shown = new QLabel(amount, cell);
    shown->setFont(appBodyFont());
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(shown, 0, Qt::AlignRight);
    if (note) {
        // Onto a second line in a narrow pane rather than widen it.
        auto* shownNote = makeMutedText(*note, appCaptionFont());
        shownNote->setWordWrap(true);
        shownNote->setAlignment(Qt::AlignRight | Qt::AlignTop);
        column->addWidget(shownNote, 0, Qt::AlignRight);
    }
    return cell;
}

} // namespace

// Depends on whether a quantity is present, not on its size: a quantity of 1 still gives "1 ×
// Milk".
QString itemName(const CardItem& item, const QString& locale) {
    if (!item.quantity) return text(item.description);
    return quantityText(*item.quantity, locale) + QStringLiteral(" \u00d7 ") + text(item.description);
}

// Empty parts are skipped like missing ones, so no stray separator appears. Department "Dairy", no
// code and tax code "A" give "Dairy · Tax A"; with no parts, nullopt tells the caller to leave the
// line out.
std::optional<QString> itemDetailText(const CardItem& item) {
    QStringList parts;
    for (const auto& part : {item.department, item.code})
        if (part && !part->empty()) parts << text(*part);
    if (item.taxCode && !item.taxCode->empty()) parts << QStringLiteral("Tax ") + text(*item.taxCode);
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" \u00b7 "));
}

// The two parts are independent, and savings are taken from the item, not worked out from the
// prices. An item at 300 with a regular price of 350 and savings of 50 shows both; a regular price
// of 300 would be left out as a repeat.
std::optional<QString> itemPriceNote(const CardItem& item, const std::optional<std::string>& currency) {
    QStringList parts;
    if (item.regularCents && *item.regularCents != item.cents)
        parts << QStringLiteral("Regular ") + InfoText::money(*item.regularCents, currency);
    if (item.savingsCents && *item.savingsCents != 0)
        parts << QStringLiteral("Saved ") + InfoText::money(*item.savingsCents, currency);
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" \u00b7 "));
}

// Presence decides: an item category that is set but empty still wins over the card's.
std::optional<std::string> itemCategoryName(const CardItem& item, const DocumentCard& card) {
    return item.category ? item.category : card.category;
}

// The first category whose name matches wins, and it is returned as a copy, so the result doesn't
// depend on the list staying alive.
std::optional<TransactionCategory> match(const std::optional<std::string>& name,
                                         const std::vector<TransactionCategory>& categories) {
    if (!name) return std::nullopt;
    for (const TransactionCategory& category : categories)
        if (sameIgnoringCase(category.name, *name)) return category;
    return std::nullopt;
}

InfoSection* build(const DocumentCard& card, const std::vector<TransactionCategory>& categories,
                   const SetCategory& setCategory, QWidget* parent) {
    auto* section = new InfoSection(QStringLiteral("Items"), parent);
    section->setObjectName(QStringLiteral("document.items"));
    auto* grid = new QWidget;
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(16);
    cells->setVerticalSpacing(0);
    cells->setColumnStretch(0, 1);
    // Counts grid rows, which run ahead of ord because hairlines take rows too. Three items land
    // in rows 0, 2 and 4, with hairlines in 1 and 3.
    int row = 0;
    for (std::size_t ord = 0; ord < card.items.size(); ++ord) {
        const CardItem& item = card.items[ord];
        if (ord > 0) {
            auto* line = makeHairline(grid);
            cells->addWidget(line, row++, 0, 1, 3);
        }
        const QString amount = InfoText::money(item.cents, card.currency);
        const auto note = itemPriceNote(item, card.currency);
        cells->addWidget(descriptionCell(item, amount, note, grid), row, 0);
        // The callback identifies an item by its zero-based place in card.items, so ord is passed
        // here, not the grid row.
        cells->addWidget(categoryCell(item, static_cast<std::int64_t>(ord), card, categories, setCategory, grid), row,
                         1, Qt::AlignVCenter);
        cells->addWidget(amountCell(amount, note, grid), row, 2, Qt::AlignRight | Qt::AlignTop);
        // Advances after all three cells are placed, as they share one row.
        ++row;
    }
    section->addRow(grid);
    return section;
}

} // namespace qor::DocumentInfoItems
