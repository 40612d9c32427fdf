/*
 * Shows one document's details as a column of sections and turns a person's changes into edits of
 * the library. setDetail keeps a copy of the detail and rebuilds the column when its key differs;
 * between rebuilds the date line and the items section can be replaced on their own. A change is
 * not written into that copy: it goes out through hooks.edit as a function on the ImportStore, and
 * the new state is shown once setDetail brings it. The date line and the correction rows share one
 * value, edit, so one editor is open at a time, and setEditing is where it opens and closes.
 */
#include "infopane/DocumentInfoView.h"

#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appearance/RetireWidget.h"
#include "appearance/TextTone.h"
#include "infopane/DocumentInfoItems.h"
#include "infopane/DocumentInfoSections.h"
#include "infopane/InfoSection.h"
#include "helpers/CalendarLogic.h"
#include "helpers/InfoText.h"
#include "controls/Pill.h"
#include "appearance/QorButtonStyle.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"
#include "appcore/Undo.h"
#include "custodyviews/CustodyTimeline.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/custody/CustodyExportStore.h>
#include <store/money/CategoryStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/CorrectionStore.h>
#include <store/documents/DocumentEditStore.h>
#include <base/PlainError.h>

#include <QApplication>
#include <QDateEdit>
#include <algorithm>
#include <filesystem>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace qor {
namespace {

using Change = DocumentInfoView::Change;

QString text(const std::string& s) { return QString::fromStdString(s); }

// The test runs on the converted QString, so a letter such as "é" counts as one and isn't judged
// by its UTF-8 bytes. A text like "4011" or "12.50" has none.
bool hasLetter(const std::string& s) {
    const QString shown = text(s);
    return std::any_of(shown.begin(), shown.end(), [](QChar c) { return c.isLetter(); });
}

// Plain text is set explicitly because the words come from the document: a label left to guess
// could take something like "<b>" for markup.
QLabel* selectableBody(const QString& shown, QWidget* parent) {
    auto* label = new QLabel(shown, parent);
    label->setFont(appBodyFont());
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setContentsMargins(0, 6, 0, 6);
    return label;
}

// In the style of the document's date beside it, to the minute.
QString addedText(double seconds) { return momentText(QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000))); }

// Everything the sections are built from, so that a reload of the same state changes nothing.
std::string keyOf(const DocumentDetail& d) {
    nlohmann::json key = {d.row.id,
                          d.row.name,
                          static_cast<int>(d.row.status),
                          d.row.pages.value_or(-1),
                          d.row.addedAt,
                          d.row.type.value_or(""),
                          d.row.date.value_or(""),
                          d.error.value_or(""),
                          d.history.size(),
                          d.pageNotes,
                          d.checksDismissed.value_or(""),
                          d.unprintedFigures,
                          d.figuresLeftOut,
                          d.notOnPage,
                          d.card ? toJson(*d.card) : nlohmann::json()};
    // A null correction, a text and a number all end up as text: a number goes in as its digits, a
    // null as an empty string.
    for (const auto& [field, value] : d.corrections)
        key.push_back({rawValue(field),
                       value.isNull() ? "" : value.textValue().value_or(std::to_string(value.intValue().value_or(0)))});
    for (const StatementMatch& match : d.statementMatches) key.push_back(match.id() + match.name);
    return key.dump();
}

QWidget* transactionLine(const CardTransaction& t, const std::optional<std::string>& currency) {
    return makeInfoLine(InfoText::dayOrDash(t.date), text(t.merchant), InfoText::kindLabel(t),
                        InfoText::money(t.cents, currency));
}

// With the method "Card" and the last four "1234" this gives "Card ···· 1234"; without them the
// method stands alone.
QString paymentLabel(const CardPayment& payment) {
    QString label = text(payment.method);
    if (payment.lastFour) label += QStringLiteral(" \u00b7\u00b7\u00b7\u00b7 ") + text(*payment.lastFour);
    return label;
}

// The amount is formatted in the home currency, whatever currency the card has.
QString matchValue(const StatementMatch& match) {
    const std::string home = HomeCurrency::cachedCode();
    return InfoText::money(match.cents, home) + QStringLiteral(" \u00b7 ") + text(match.name);
}

// False for a null widget, which covers the first rebuild, and for a control without an object
// name, because rebuild finds the control again by that name. The widget itself having the focus
// doesn't count, only something inside it.
bool focusInside(const QWidget* widget) {
    const QWidget* focused = QApplication::focusWidget();
    return widget && focused && widget->isAncestorOf(focused) && !focused->objectName().isEmpty();
}

} // namespace

// The holder's stretch of 100 against 1 on each side gives it nearly all the width until it
// reaches 640; beyond that the two sides share what is left, which keeps the column centred.
DocumentInfoView::DocumentInfoView(Hooks h, QWidget* parent)
    : QWidget(parent), hooks(std::move(h)), day(QDate::currentDate()) {
    setObjectName(QStringLiteral("document.info"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto* holder = new QWidget(this);
    holder->setMaximumWidth(640);
    column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    outer->addWidget(holder, 100);
    // Made once here and moved into each new content by rebuild, hidden until there is a document
    // to show.
    timeline = new CustodyTimeline(this);
    timeline->hide();
    outer->addStretch(1);
}

// The new detail is stored before rebuild, which reads everything from shown. An equal key returns
// early, so the widgets, the focus and an open editor are left as they are.
void DocumentInfoView::setDetail(const DocumentDetail& detail) {
    const std::string key = keyOf(detail);
    if (shown && key == shownKey) return;
    const bool sameDocument = shown && shown->row.id == detail.row.id;
    shown = detail;
    shownKey = key;
    // These belong to one document, so they are dropped when another is shown and kept when the
    // same one is loaded again. That way an editor open during a reload is open again after the
    // rebuild.
    if (!sameDocument) {
        edit.reset();
        exports = 0;
        categories.clear();
    }
    rebuild();
    // Asked for after the rebuild, because the answer replaces the items section that the rebuild
    // has just made.
    if (shown->card && !shown->card->items.empty()) loadCategories();
    showTimeline();
}

// The card's date comes first; the row's is used when there is no card or the card has no date.
// The same value is shown, fills the editor and is what an undo puts back.
std::optional<std::string> DocumentInfoView::sourceDate(const DocumentDetail& detail) {
    if (detail.card && detail.card->date) return detail.card->date->text();
    return detail.row.date;
}

QStringList DocumentInfoView::sectionTitles() const {
    QStringList titles;
    if (!content) return titles;
    // In the order shown, which a replaced section keeps.
    for (int i = 0; i < content->layout()->count(); ++i) {
        // The closing stretch has no widget, so this can be null; the cast then gives null as well
        // and the item is passed over.
        QWidget* widget = content->layout()->itemAt(i)->widget();
        if (auto* found = qobject_cast<InfoSection*>(widget)) titles << found->title();
        // isHidden tells whether the timeline itself was hidden, not whether it is on screen, so
        // the answer is the same before the window is shown.
        if (widget && widget == timeline && !timeline->isHidden()) titles << QStringLiteral("Chain of custody");
    }
    return titles;
}

// Null before the first rebuild and when no section with that title applies to the document.
InfoSection* DocumentInfoView::section(const QString& title) const {
    if (!content) return nullptr;
    for (int i = 0; i < content->layout()->count(); ++i)
        if (auto* found = qobject_cast<InfoSection*>(content->layout()->itemAt(i)->widget());
            found && found->title() == title)
            return found;
    return nullptr;
}

// Needs shown to be set. The order matters: the focus is noted and the timeline taken out while
// the old content is still whole, and the focus is given back only once the new content is filled.
void DocumentInfoView::rebuild() {
    // The control with the focus is made again: the new one takes the focus, so that a saved
    // change leaves it where the person was.
    const QString focused = focusInside(content) ? QApplication::focusWidget()->objectName() : QString();
    // The timeline outlives the sections: its list stays open while the same document is shown.
    if (content) content->layout()->removeWidget(timeline);
    // Given back to the view before the old content is retired, since a child of that content
    // would go with it.
    timeline->setParent(this);
    retireWidget(content);
    // All three point into the old content. addSections sets dateSlot again, but the editor only
    // while the date is being edited and the items section only for a card with lines.
    dateEditor = nullptr;
    dateSlot = nullptr;
    itemsSection = nullptr;
    content = new QWidget(this);
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(16);
    column->addWidget(content);
    addSections();
    // The timeline follows the sections and the stretch stays last, which replace counts on when
    // it has no old section to go by.
    sections->addWidget(timeline);
    timeline->setVisible(AppTasks::shared().hasLibrary());
    sections->addStretch(1);
    // edit can still name a field that was open before the rebuild, so the new rows are brought in
    // line with it.
    syncEditors();
    if (focused.isEmpty()) return;
    // Shown now rather than when the layout gets to it: a hidden widget can't take the focus.
    content->show();
    // The control may not have been made again, as when its section no longer applies; the focus
    // is then left alone.
    if (auto* again = content->findChild<QWidget*>(focused); again && again->isVisible())
        again->setFocus(Qt::OtherFocusReason);
}

// Fills the new content from top to bottom in the order the sections are shown. "Identity" and
// "Date" are there for every document, while the sections after the test for a card need one that
// was read.
void DocumentInfoView::addSections() {
    const DocumentDetail& d = *shown;
    auto* sections = static_cast<QVBoxLayout*>(content->layout());
    const auto add = [&](InfoSection* section) { sections->addWidget(section); };
    // An error that is still recorded on a saved document is not shown.
    if (d.error && d.row.status != ImportStatus::saved) {
        auto* problem = new InfoSection(QStringLiteral("Import Problem"), content);
        problem->addRow(
            makeInfoRow(QStringLiteral("Reason"), makeInfoText(text(PlainError::failureText(d.errorCode, *d.error)))));
        add(problem);
    }
    auto* identity = new InfoSection(QStringLiteral("Identity"), content);
    identity->addRow(makeInfoRow(QStringLiteral("File"), makeInfoText(text(d.row.name))));
    // The card's type comes before the row's, and with neither the row is left out.
    const auto type = d.card ? std::optional(std::string(d.card->type.text())) : d.row.type;
    if (type)
        identity->addRow(
            makeInfoRow(QStringLiteral("Type"), makePill(text(humanizedKey(*type)).toLower(), PillStyle::outline)));
    if (d.row.pages)
        identity->addRow(makeInfoRow(QStringLiteral("Pages"), makeInfoText(QString::number(*d.row.pages))));
    identity->addRow(makeInfoRow(QStringLiteral("Added"), makeInfoText(addedText(d.row.addedAt))));
    add(identity);
    auto* date = new InfoSection(QStringLiteral("Date"), content);
    // The slot stays in its section while the line inside it is swapped, so opening or closing the
    // date editor needs no rebuild.
    dateSlot = new QWidget;
    auto* slot = new QVBoxLayout(dateSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->addWidget(dateLine());
    date->addRow(dateSlot);
    add(date);
    if (!d.pageNotes.empty()) {
        auto* gaps = new InfoSection(QStringLiteral("Read With Gaps"), content);
        // The note over what to do about it: side by side in a narrow pane, the long note left the
        // hint a column a word or two wide.
        for (const std::string& note : d.pageNotes) {
            auto* gap = new QWidget;
            gap->setObjectName(QStringLiteral("document.gap"));
            auto* lines = new QVBoxLayout(gap);
            lines->setContentsMargins(0, 6, 0, 6);
            lines->setSpacing(2);
            QLabel* said = selectableBody(InfoText::capitalizedWords(text(note)), gap);
            said->setContentsMargins(0, 0, 0, 0);
            lines->addWidget(said);
            QLabel* hint = makeMutedText(QStringLiteral("Choose Read Again to read it"), appCaptionFont());
            hint->setParent(gap);
            hint->setWordWrap(true);
            lines->addWidget(hint);
            gaps->addRow(gap);
        }
        add(gaps);
    }
    // Everything below reads the card, correctionRow included, which dereferences it without a
    // test.
    if (!d.card) return;
    const DocumentCard& card = *d.card;
    if (const auto checks = d.checks(); !checks.empty()) {
        auto* figures = new InfoSection(QStringLiteral("Check These Figures"), content);
        figures->setObjectName(QStringLiteral("document.checks"));
        for (const std::string& sentence : checks) {
            auto* line = new ToneLabel(text(sentence), appBodyFont(), [] { return Theme::warning(); });
            line->setWordWrap(true);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // Selectable, the label draws itself in the sheet's colour, not its palette's tone.
            keepTextTone(line, Theme::Color::warning);
            line->setContentsMargins(0, 6, 0, 6);
            figures->addRow(line);
        }
        auto* footer = new QWidget;
        auto* row = new QHBoxLayout(footer);
        row->setContentsMargins(0, 6, 0, 6);
        row->addWidget(makeMutedText(QStringLiteral("Compare them with the document."), appCaptionFont()));
        row->addStretch(1);
        auto* fine = makeButton(QStringLiteral("These Are Fine"), ButtonVariant::outline, true, footer);
        fine->setObjectName(QStringLiteral("document.theseAreFine"));
        fine->setToolTip(QStringLiteral("Hide this section for this document. It comes back if Read Again finds other "
                                        "figures that don't agree."));
        connect(fine, &QPushButton::clicked, this, &DocumentInfoView::hideChecks);
        row->addWidget(fine);
        figures->addRow(footer);
        add(figures);
    }
    if (!d.notOnPage.empty()) {
        auto* unprinted = new InfoSection(QStringLiteral("Not Printed on the Page"), content);
        unprinted->setObjectName(QStringLiteral("document.notOnPage"));
        for (const std::string& sentence : d.notOnPage) {
            auto* line = makeMutedText(text(sentence), appBodyFont());
            line->setWordWrap(true);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            line->setContentsMargins(0, 6, 0, 6);
            unprinted->addRow(line);
        }
        add(unprinted);
    }
    auto* summary = new InfoSection(QStringLiteral("Summary"), content);
    summary->addRow(correctionRow(CardField::payee));
    summary->addRow(correctionRow(CardField::total));
    // With USD at home, a card in EUR gets "EUR, left out of totals (they are in USD)" and a card
    // in USD gets no row. The currency is dereferenced below, so isForeign must be false for a
    // card without one.
    if (HomeCurrency::isForeign(card.currency))
        summary->addRow(
            makeInfoRow(QStringLiteral("Currency"),
                        makeInfoText(text(*card.currency) + QStringLiteral(", left out of totals (they are in ") +
                                     text(HomeCurrency::cachedCode()) + QStringLiteral(")"))));
    if (!card.summary.empty()) summary->addRow(selectableBody(text(card.summary), nullptr));
    add(summary);
    // The same test as in the loop, so the section isn't made when it would stay empty. "Order
    // A1", "Order A1" and "4011" give a single row. The set named shown hides the member of that
    // name within this block.
    if (std::any_of(card.keyNumbers.begin(), card.keyNumbers.end(), hasLetter)) {
        auto* numbers = new InfoSection(QStringLiteral("Key Numbers"), content);
        // A key number is known by its text: a reading that wrote one several times shows it once.
        std::set<std::string> shown;
        for (const std::string& number : card.keyNumbers)
            if (hasLetter(number) && shown.insert(number).second)
                numbers->addRow(selectableBody(text(number), nullptr));
        add(numbers);
    }
    if (!card.transactions.empty()) {
        auto* lines = new InfoSection(QStringLiteral("Transactions"), content);
        for (const CardTransaction& t : card.transactions) lines->addRow(transactionLine(t, card.currency));
        add(lines);
    }
    // Kept in the member as it is added, so that loadCategories can later swap this one section.
    if (!card.items.empty()) add(itemsSection = itemsSectionFor(card));
    if (!card.payments.empty()) {
        auto* paid = new InfoSection(QStringLiteral("Paid With"), content);
        for (const CardPayment& payment : card.payments)
            paid->addRow(
                makeInfoRow(paymentLabel(payment), makeInfoText(InfoText::money(payment.cents, card.currency))));
        add(paid);
    }
    if (!d.statementMatches.empty()) {
        auto* matches = new InfoSection(QStringLiteral("On Statement"), content);
        for (const StatementMatch& match : d.statementMatches) {
            const QString label = InfoText::dayOrDash(match.date) + QStringLiteral("  ") + text(match.merchant);
            // The match is plain text when there is nothing to open it with or when it carries an
            // importID; otherwise its value is a link to the document it was found in.
            if (!hooks.open || match.importID) {
                auto* value = makeInfoText(matchValue(match));
                value->setWordWrap(false);
                matches->addRow(makeInfoRow(label, value));
                continue;
            }
            auto* link = new QPushButton(matchValue(match));
            link->setObjectName(QStringLiteral("document.statementLink"));
            link->setProperty("role", QStringLiteral("link"));
            link->setFont(appBodyFont());
            link->setMinimumHeight(28);
            link->setCursor(Qt::PointingHandCursor);
            link->setToolTip(QStringLiteral("Open ") + text(match.name));
            // The hook and the id are copied, because match belongs to shown, which the next
            // setDetail overwrites.
            connect(link, &QPushButton::clicked, this, [open = hooks.open, to = match.documentID] { open(to); });
            matches->addRow(makeInfoRow(label, link));
        }
        add(matches);
    }
    // correction is called while the sections are being built, but exportFile is kept by the
    // export button for a later click, so it is handed over as a function on the view and not as a
    // finished result.
    DocumentInfoSections::Hooks sectionHooks;
    sectionHooks.exportFile = [this](const QString& path, const std::string& bytes) { exportFile(path, bytes); };
    sectionHooks.correction = [this](CardField field) { return correctionRow(field); };
    for (InfoSection* section : DocumentInfoSections::build(card, text(d.row.name), sectionHooks, content))
        add(section);
}

// Builds with the categories held at this moment. They are empty when a document is first shown,
// so loadCategories calls this a second time once it has them.
InfoSection* DocumentInfoView::itemsSectionFor(const DocumentCard& card) {
    return DocumentInfoItems::build(
        card, categories,
        [this](std::int64_t ord, const std::optional<std::string>& category) { changeCategory(ord, category); },
        content);
}

// current is a reference to the member, which therefore points to the new section afterwards. The
// new one goes in at the old one's index and pushes it down: with the old at 2, the new takes 2
// and the old waits at 3 until it is retired. The place in the column is kept that way.
void DocumentInfoView::replace(InfoSection*& current, InfoSection* fresh) {
    auto* sections = static_cast<QVBoxLayout*>(content->layout());
    const int at = current ? sections->indexOf(current) : -1;
    // Before the closing stretch when there is nothing to replace.
    sections->insertWidget(at >= 0 ? at : sections->count() - 1, fresh);
    // Shown now, not when the layout gets round to it, so that no frame lacks the section.
    fresh->show();
    retireWidget(current);
    current = fresh;
}

// The editor pointer is cleared first because it points into the line that is about to go;
// dateLine sets it again if the date is still being edited.
void DocumentInfoView::refreshDateLine() {
    if (!dateSlot) return;
    dateEditor = nullptr;
    // takeAt hands over the layout item, which must be deleted here. Deleting it doesn't delete
    // its widget, so the old line is retired separately.
    QLayoutItem* item = dateSlot->layout()->takeAt(0);
    if (item) retireWidget(item->widget());
    delete item;
    dateSlot->layout()->addWidget(dateLine());
}

// The row is given functions on the view and not a copy of the edit state, so that all rows see
// the same open editor and closing one is known to the others. The stored correction is passed
// only when the field has one.
QWidget* DocumentInfoView::correctionRow(CardField field) {
    const auto found = shown->corrections.find(field);
    CardCorrectionRow::Shared shared;
    shared.editing = [this] { return edit; };
    shared.setEditing = [this](std::optional<InfoEdit> next) { setEditing(next); };
    shared.save = [this](CardField f, const std::optional<SQLValue>& value) { saveCorrection(f, value); };
    return new CardCorrectionRow(field, *shown->card,
                                 found == shown->corrections.end() ? std::nullopt : std::optional(found->second),
                                 std::move(shared));
}

// Makes the line in one of two forms, chosen by edit: the date with a pencil, or the editor with
// its buttons. The caller puts it in dateSlot.
QWidget* DocumentInfoView::dateLine() {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("document.dateLine"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(6);
    row->addWidget(makeMutedText(QStringLiteral("Document Date"), appBodyFont()));
    row->addStretch(1);
    const auto source = sourceDate(*shown);
    if (edit != InfoEdit::date()) {
        auto* shownDay = new QLabel(source ? InfoText::dayText(*source) : QStringLiteral("\u2014"), line);
        shownDay->setObjectName(QStringLiteral("document.dateText"));
        shownDay->setFont(appBodyFont());
        row->addWidget(shownDay);
        auto* pencil =
            makeInfoIconButton(QStringLiteral("pencil"), QStringLiteral("Correct the date. Read Again keeps it."),
                               QStringLiteral("Correct the document date"), line);
        pencil->setObjectName(QStringLiteral("document.editDate"));
        connect(pencil, &QPushButton::clicked, this, &DocumentInfoView::beginDateEdit);
        row->addWidget(pencil);
        return line;
    }
    // Starts from day and not from the document's date: day follows each pick, so a date chosen
    // but not yet saved is still there when a rebuild makes the editor again.
    dateEditor = new QDateEdit(day, line);
    dateEditor->setObjectName(QStringLiteral("document.date"));
    dateEditor->setAccessibleName(QStringLiteral("Document Date"));
    dateEditor->setCalendarPopup(true);
    // Lets eventFilter see Return and Escape before the editor does.
    dateEditor->installEventFilter(this);
    connect(dateEditor, &QDateEdit::dateChanged, this, [this](QDate picked) { day = picked; });
    row->addWidget(dateEditor);
    const auto button = [&](const char* symbol, const QString& help, const QString& spoken, const char* name,
                            void (DocumentInfoView::*action)()) {
        auto* b = makeInfoIconButton(QString::fromLatin1(symbol), help, spoken, line);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, action);
        row->addWidget(b);
    };
    button("checkmark", QStringLiteral("Save the date"), QStringLiteral("Save the date"), "document.saveDate",
           &DocumentInfoView::saveDate);
    // With no date there is nothing to remove, so the button is left out.
    if (source)
        button("trash", QStringLiteral("Remove the date"), QStringLiteral("Remove the date"), "document.removeDate",
               &DocumentInfoView::removeDate);
    button("xmark", QStringLiteral("Cancel"), QStringLiteral("Cancel the date change"), "document.cancelDate",
           &DocumentInfoView::cancelDateEdit);
    // The line isn't in its slot yet, so the focus waits until control is back in the event loop.
    // If the editor has been replaced by then, nothing happens.
    QTimer::singleShot(0, dateEditor, [editor = QPointer<QDateEdit>(dateEditor)] {
        if (editor) editor->setFocus(Qt::OtherFocusReason);
    });
    return line;
}

// Return or Enter saves the date and Escape drops the change; every other event goes on to the
// editor.
bool DocumentInfoView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != dateEditor || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Saving and cancelling both replace the date line, and with it the editor whose key press
        // is still being handled, so they run from the event loop after it. Returning true keeps
        // the key from the editor.
        QTimer::singleShot(0, this, &DocumentInfoView::saveDate);
        return true;
    }
    if (key == Qt::Key_Escape) {
        QTimer::singleShot(0, this, &DocumentInfoView::cancelDateEdit);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Opening one editor closes another, because edit holds a single value. The correction rows come
// here too, through the functions correctionRow gives them.
void DocumentInfoView::setEditing(std::optional<InfoEdit> next) {
    // An editor closing with the focus hands it to the button that opened it; otherwise Qt gives
    // it to whatever comes next in the window (the bell, a splitter).
    const std::optional<InfoEdit> closing = edit != next ? edit : std::nullopt;
    // Asked before anything is replaced, while the closing editor still has the focus to lose.
    const bool hadFocus = closing && focusInside(content);
    // True only when the date editor opens or closes. Going from the payee to the total leaves the
    // date line alone and changes the rows.
    const bool dateChanged = (edit == InfoEdit::date()) != (next == InfoEdit::date());
    edit = next;
    if (dateChanged) refreshDateLine();
    syncEditors();
    if (!hadFocus) return;
    // The button is looked up after the refresh, since the pencil exists only in the form of the
    // line that has just been made. Each correction row's button is expected under
    // "document.edit." and the name of its field.
    const QString opener = closing->kind == InfoEdit::Kind::date
                               ? QStringLiteral("document.editDate")
                               : QStringLiteral("document.edit.") + CardCorrectionRow::caseName(closing->field);
    if (auto* button = content->findChild<QWidget*>(opener)) button->setFocus(Qt::OtherFocusReason);
}

// Finds the rows by their type at any depth, so those in "Summary" and those DocumentInfoSections
// put in "Details" are both reached.
void DocumentInfoView::syncEditors() {
    if (!content) return;
    for (auto* row : content->findChildren<CardCorrectionRow*>()) row->sync();
}

// day is set first, because setEditing makes the editor from it. A document without a date, or
// with one that can't be read as a day, starts from today.
void DocumentInfoView::beginDateEdit() {
    if (!shown) return;
    day = InfoText::dateFromCardText(sourceDate(*shown)).value_or(QDate::currentDate());
    setEditing(InfoEdit::date());
}

// The test matters because the key filter queues this call: two quick presses of Return queue two,
// the first closes the editor and the second finds nothing to save.
void DocumentInfoView::saveDate() {
    if (edit != InfoEdit::date()) return;
    applyDate(InfoText::calendarDayString(dateEditor ? dateEditor->date() : day));
}

// Saves the absence of a date, as a change of the person's own that can be undone like any other.
void DocumentInfoView::removeDate() {
    if (edit != InfoEdit::date()) return;
    applyDate(std::nullopt);
}

// Does nothing while a card field is being edited, so a late Escape doesn't close the wrong
// editor.
void DocumentInfoView::cancelDateEdit() {
    if (edit == InfoEdit::date()) setEditing(std::nullopt);
}

// hadUserDate has three states. True or false is passed on, so that the undo restores the earlier
// date together with whether a person had set it. None means that couldn't be found out, and the
// undo is then a step that only throws, so the person is told and no guess is stored.
DocumentInfoView::Change DocumentInfoView::dateUndo(std::int64_t id, const std::optional<std::string>& earlier,
                                                    const std::optional<bool>& hadUserDate) {
    if (!hadUserDate)
        return [](ImportStore&) {
            throw PlainError("The earlier date can't be put back: Quorrel couldn't tell whether it was typed in or "
                             "read from the document. Correct the date instead.");
        };
    return [id, earlier, keep = *hadUserDate](ImportStore& store) { store.edits().setDocumentDate(id, earlier, keep); };
}

// Sends the change and closes the editor without waiting for the result. This doesn't go through
// change, because what the undo has to do is known only after the first run has looked at the
// store.
void DocumentInfoView::applyDate(const std::optional<std::string>& newDay) {
    if (!shown || !hooks.edit) return;
    const std::int64_t document = id();
    const auto earlier = sourceDate(*shown);
    const QString title = QStringLiteral("Couldn't Change the Date");
    // Whether the date was a person's is read with the change, on the worker.
    auto hadUserDate = std::make_shared<std::optional<bool>>();
    // redo only writes the date. The first run also notes where the earlier date came from, which
    // a later redo has no need to ask again.
    const Change redo = [document, newDay](ImportStore& store) {
        store.edits().setDocumentDate(document, newDay, true);
    };
    const Change first = [document, redo, hadUserDate](ImportStore& store) {
        // A failed lookup doesn't stop the change. It leaves the answer empty, and dateUndo turns
        // that into its message.
        try {
            *hadUserDate = store.edits().hasUserDate(document);
        } catch (const std::exception&) {
            hadUserDate->reset();
        }
        redo(store);
    };
    QPointer<QWidget> self(this);
    // dateUndo is called inside this function and not before, because the first run has to fill
    // hadUserDate; the shared pointer carries the answer across. Undo and redo pass an empty
    // function in this place, so neither registers a step of its own.
    hooks.edit(title, first, [self, edit = hooks.edit, title, redo, document, earlier, hadUserDate] {
        UndoStep::registerStep(
            QStringLiteral("Change Date"),
            [edit, undo = dateUndo(document, earlier, *hadUserDate)] {
                edit(QStringLiteral("Couldn't Undo"), undo, {});
            },
            [edit, title, redo] { edit(title, redo, {}); }, undoManager(self));
    });
    setEditing(std::nullopt);
}

// The common path for a change whose undo is known beforehand. step serves as both the first run
// and the redo, so it has to be repeatable and should hold its document id by value: another
// document may be shown when it runs.
void DocumentInfoView::change(const QString& title, Change step, const QString& undoName, Change undo) {
    if (!hooks.edit) return;
    // The view can be gone by the time the step is registered, so it is held by a pointer that
    // turns null, and the hook is copied instead of being read from the view.
    QPointer<QWidget> self(this);
    hooks.edit(title, step, [self, edit = hooks.edit, title, step, undoName, undo] {
        UndoStep::registerStep(
            undoName, [edit, undo] { edit(QStringLiteral("Couldn't Undo"), undo, {}); },
            [edit, title, step] { edit(title, step, {}); }, undoManager(self));
    });
}

// The earlier dismissal is copied now, so the undo puts back exactly that value, including none,
// even after a reload has replaced shown.
void DocumentInfoView::hideChecks() {
    if (!shown) return;
    const std::int64_t document = id();
    change(
        QStringLiteral("Couldn't Hide the Checks"),
        [document](ImportStore& store) { store.edits().dismissChecks(document); }, QStringLiteral("Hide Checks"),
        [document, earlier = shown->checksDismissed](ImportStore& store) {
            store.edits().setDismissedChecks(document, earlier);
        });
}

// No value means going back to what was read. The undo depends on the state before: for a total
// corrected to 5200 and now changed to 5300 it corrects to 5200 again, while for a total never
// corrected it returns to the read value and leaves no correction behind.
void DocumentInfoView::saveCorrection(CardField field, const std::optional<SQLValue>& value) {
    if (!shown || !shown->card) return;
    const std::int64_t document = id();
    const QString name = DocumentInfoCorrections::fieldName(field);
    const bool corrected = shown->corrections.contains(field);
    const SQLValue current = fieldValue(field, *shown->card);
    // Makes a step from the value to reach, so the change and its undo are built the same way from
    // different targets. The field, id and value are copied into the step.
    const auto set = [document, field](const std::optional<SQLValue>& to) -> Change {
        if (to)
            return
                [document, field, v = *to](ImportStore& store) { store.corrections().correctCard(field, v, document); };
        return [document, field](ImportStore& store) { store.corrections().useReadValue(field, document); };
    };
    change(QStringLiteral("Couldn't Change the ") + name, set(value), QStringLiteral("Change ") + name,
           set(corrected ? std::optional(current) : std::nullopt));
}

// Unlike the other edits, this one registers no undo step: the function for afterwards is empty.
void DocumentInfoView::changeCategory(std::int64_t ord, const std::optional<std::string>& category) {
    if (!shown || !hooks.edit) return;
    hooks.edit(QStringLiteral("Couldn't Change the Category"),
               [document = id(), ord, category](ImportStore& store) {
                   store.edits().setItemCategory(category, document, ord);
               },
               {});
}

// The bytes are ready before this is called, so the function given to exportCustody ignores the
// record it receives and returns them. Going through the store and not straight to the file is
// what ties the export to this document.
void DocumentInfoView::exportFile(const QString& path, const std::string& bytes) {
    if (!shown || !hooks.edit) return;
    QPointer<DocumentInfoView> self(this);
    hooks.edit(
        QStringLiteral("Couldn't Export"),
        [document = id(), to = std::filesystem::path(path.toStdString()), bytes](ImportStore& store) {
            store.custodyExports().exportCustody(document, to, "csv", [&bytes](const CustodyExport&) { return bytes; });
        },
        [self] {
            if (!self) return;
            // The count raises the number showTimeline passes on, so the timeline is given a new
            // one before the detail has been loaded again.
            ++self->exports;
            self->showTimeline();
        });
}

// Returns at once; the answer is handled later, when the pane may show something else.
void DocumentInfoView::loadCategories() {
    AppTasks::shared().library(
        &categoryLoads, [](ImportStore& store) { return store.categories().transactionCategories(); },
        [this](const Outcome<std::vector<TransactionCategory>>& outcome) {
            // Without categories the lines show theirs as text and offer no menu.
            const auto loaded = outcome.ok() ? outcome.value() : std::vector<TransactionCategory>{};
            // An unchanged list leaves the section as it is, which includes a failed first load,
            // where both lists are empty. An answer that comes when the pane has no card or no
            // items section is dropped.
            if (loaded == categories || !shown || !shown->card || !itemsSection) return;
            // Stored first, because itemsSectionFor reads the member and not the loaded list.
            categories = loaded;
            replace(itemsSection, itemsSectionFor(*shown->card));
        });
}

// The history's length and the exports made here are added: 3 entries and 1 export pass 4. Without
// a library the timeline isn't asked for anything, and rebuild keeps it hidden.
void DocumentInfoView::showTimeline() {
    if (!shown || !AppTasks::shared().hasLibrary()) return;
    timeline->showDocument(id(), std::int64_t(shown->history.size()) + exports);
}

} // namespace qor

#include "moc_DocumentInfoView.cpp"
