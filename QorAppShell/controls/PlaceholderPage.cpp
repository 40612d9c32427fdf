/*
 * Builds a whole page from fixed texts: a header, then a card with an empty state. The constructor
 * looks up the words for the page and adds an import button or a search field only on certain
 * pages. The search field's focus closure is kept in published.find, and further sections can be
 * slipped in between header and card afterwards.
 */
#include "controls/PlaceholderPage.h"

#include "states/EmptyState.h"
#include "controls/PageBody.h"
#include "controls/PageHeader.h"
#include "controls/QorCard.h"
#include "appearance/Symbols.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace qor {
namespace {

// The detail goes to the page header, the other two to the empty state in the card.
struct PlaceholderText {
    QString detail;
    QString emptyTitle;
    QString emptyDetail;
};

// There is no default case, so a compiler that checks enum switches can point out a page without
// words.
PlaceholderText placeholderText(ShellPage page) {
    switch (page) {
    case ShellPage::home:
        return {"Today at a glance: what is due, what arrived and what needs you.", "Nothing needs you today",
                "Bills due, new documents and reminders gather here once your library has documents."};
    case ShellPage::upload:
        return {"Bring in PDFs, photos and scans; every page is read on this computer.", "Nothing is being imported",
                "Drop files here or choose Import Documents\u2026 to add them to your library."};
    case ShellPage::documents:
        return {"Every document in your library, with its card.", "No documents yet",
                "Import PDFs and photos and they appear here with what they are, who sent them, their date and total."};
    case ShellPage::notebooks:
        return {"Collect documents around a question and write with them.", "No notebooks yet",
                "A notebook gathers the documents of one matter, with its notes, chats and reports."};
    case ShellPage::calendar:
        return {"Due dates, events and to-dos from your documents.", "Nothing on the calendar",
                "Due dates found in your documents show up here, with reminders before they are due."};
    case ShellPage::accounting:
        return {"Your books, kept from your statements and receipts.", "No transactions yet",
                "Import a bank statement to start your books."};
    case ShellPage::entities:
        return {"The people, organizations and places your documents mention.", "No one here yet",
                "People and organizations appear as your documents are read."};
    case ShellPage::chat:
        return {"Ask anything, or ask about your documents.", "Start a conversation",
                "Answers about your documents cite the pages they came from."};
    case ShellPage::triggers:
        return {"Fetch statements from the sites you choose.", "No sites yet",
                "Add a site to fetch its statements on a schedule."};
    case ShellPage::entityReview:
        return {"Names that may be the same person or organization.", "Nothing to review",
                "Possible matches between names show up here for you to decide."};
    case ShellPage::emailIntake:
        return {"Documents arriving by mail.", "No mailboxes connected",
                "Connect a mailbox to import the attachments you choose."};
    case ShellPage::duplicates:
        return {"Documents that may be copies of each other.", "No possible duplicates",
                "When an import looks like a document you already have, the pair waits here."};
    case ShellPage::feedback:
        return {"Tell us what works and what doesn't.", "Send feedback",
                "Your note goes out only when you send it, without your documents."};
    case ShellPage::settings:
        // The empty detail makes the constructor build a header without a detail line.
        return {"", "Settings", "Settings open in their own window."};
    case ShellPage::help:
        return {"How the app works, and the product tour.", "Help",
                "Take the tour again from the command palette or here."};
    }
    // Reached only for a value outside the cases; the page then shows empty texts.
    return {};
}

// The parent given here is provisional: adding the field to the header's action row moves it to
// the header.
QLineEdit* makeSearchField(QWidget* parent, const QString& placeholder) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(true);
    field->setMinimumWidth(240);
    field->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    return field;
}

} // namespace

PlaceholderPage::PlaceholderPage(ShellPage page, std::function<void()> importDocuments, QWidget* parent)
    : QWidget(parent), shown(page) {
    // The object name carries the page's case name, so each kind of page can be found by its own
    // name.
    setObjectName(QStringLiteral("page.") + ShellPages::caseName(page));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    body = new PageBody(960, 20, true, this);
    const PlaceholderText text = placeholderText(page);
    auto* header = new PageHeader(ShellPages::title(page),
                                  text.detail.isEmpty() ? std::nullopt : std::optional<QString>(text.detail), body);
    body->addSection(header);
    // Stays absent on the other pages, whose empty state is then built without an action.
    std::optional<EmptyState::Action> action;
    if (page == ShellPage::documents || page == ShellPage::upload || page == ShellPage::home)
        action = EmptyState::Action{QStringLiteral("Import Documents\u2026"), importDocuments};
    if (page == ShellPage::documents || page == ShellPage::entities || page == ShellPage::help) {
        auto* field = makeSearchField(body, page == ShellPage::documents ? QStringLiteral("Search documents")
                                                                         : QStringLiteral("Search"));
        field->setObjectName(QStringLiteral("page.search"));
        header->actions()->addWidget(field);
        // The closure holds a bare pointer to the field, so it must not be run once the page is
        // gone. On pages without a search field it stays unset, which FocusedValues::pageActions()
        // turns into no Find action.
        published.find = [field] {
            field->setFocus(Qt::ShortcutFocusReason);
            // Selecting the old words lets the next typing replace them.
            field->selectAll();
        };
    }
    auto* card = new QorCard(8, body);
    card->content()->addWidget(new EmptyState(ShellPages::icon(page), text.emptyTitle, text.emptyDetail, action, card));
    body->addSection(card);
    column->addWidget(body);
}

// Index 0 is the header, so the section lands right under it and pushes the rest down. After
// adding A and then B, the order is header, B, A, card.
void PlaceholderPage::addSectionBelowHeader(QWidget* section) { body->column()->insertWidget(1, section); }

} // namespace qor

#include "moc_PlaceholderPage.cpp"
