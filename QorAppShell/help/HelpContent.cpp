/*
 * Builds the help pages as data and filters them by a search query. Each page has a function that
 * returns its blocks, made from literals by text(), heading(), bullets() and steps(), which send
 * their strings through prose() to put in the display name and the command keys. buildSections()
 * ties the blocks to an id, an icon and a title, and helpSections() runs it once and keeps the
 * result for the life of the process. visibleSections() asks each kept section whether it matches
 * and returns pointers into that shared list.
 */
#include "help/HelpContent.h"

#include "appcore/AppInfo.h"
#include "appcore/SupportAddress.h"
#include "appcore/CommandKeys.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <initializer_list>

namespace qor {
namespace {

using Kind = HelpBlock::Kind;

// Every text is written with the product's own name, which the display name replaces, and names a
// command's key as "{command}", which the key the command has replaces.
QString prose(const char* text) {
    // Keys go in first and the name second, so a display name that held braces would not be read
    // as a command. fromUtf8 is needed because the texts hold characters such as … and ▸: the … is
    // three bytes in the literal and has to come out as one character.
    QString out = CommandKeys::named(QString::fromUtf8(text));
    // Replaces each occurrence and minds the case. With a display name of Papers, "Lock Quorrel"
    // becomes "Lock Papers", in button names quoted by the help as well as in running text. A
    // string that had to keep the written name could not come through here.
    out.replace(QStringLiteral("Quorrel"), appName());
    return out;
}

// A paragraph is a block with exactly one string. emailIntake() and feedback() rely on that when
// they append to strings[0].
HelpBlock text(const char* s) { return {Kind::text, {prose(s)}}; }
// Headings take the same path as body text, so they are renamed like it and a search finds their
// words too.
HelpBlock heading(const char* s) { return {Kind::heading, {prose(s)}}; }
// Shared by bullets() and steps(), which differ only in the kind they pass. An item is one C
// string: neighbouring literals join at compile time and only a comma starts a new item. Leaving
// out a comma merges two bullets without an error, and leaving out the space at the end of a piece
// runs two words together.
HelpBlock list(Kind kind, std::initializer_list<const char*> items) {
    // Starts without strings, so an empty item list would give a block of this kind with nothing
    // in it, not an error.
    HelpBlock block{kind, {}};
    // Each item becomes one string, in the order given: three items make one block of three
    // strings, not three blocks.
    for (const char* item : items) block.strings << prose(item);
    return block;
}
HelpBlock bullets(std::initializer_list<const char*> items) { return list(Kind::bullets, items); }
// For items whose order carries meaning. The kind is what sets them apart from bullets, as the
// strings are stored the same way. An item that is another way of doing the step before it says so
// in words, beginning with "Or".
HelpBlock steps(std::initializer_list<const char*> items) { return list(Kind::steps, items); }

// The blocks are listed as they are to be read: a heading applies to what follows it only by its
// place, since a block holds no link to another. Moving a paragraph therefore means moving it
// together with its heading.
std::vector<HelpBlock> home() {
    // The labels in bold repeat the wording of the app's own rows and buttons, typed here by hand.
    // **Add Sample Documents** is also named in documents() and **Saved with gaps** in upload(),
    // so a renamed label has to be changed in each place. The five-row limit and the two-week span
    // are plain text too; nothing here reads them from the page they describe.
    return {
        text("Home is where Quorrel opens: a greeting with today's date and how many documents are in the archive."),
        heading("Importing"),
        text("While an import runs, Home shows its progress and the current step, with **Pause** and **Resume**. "
             "When nothing is being read it says why (**Paused**, **Waiting for the AI models**). **Show Import** "
             "opens the Import page."),
        heading("Needs attention"),
        text("What is waiting on you, each with a count: **Documents missing dates**, **Transactions to review**, "
             "**Overdue todos**, **Overdue events** and **Events due this week** (the Calendar's cards), **Anomalies "
             "detected**, **Duplicate documents**, **Documents that couldn't be read** and **Saved with gaps**. A row "
             "shows only what it counts and opens the page that deals with it; with nothing waiting, Home says so."),
        heading("Quick actions"),
        bullets({"**Import Documents…** chooses files to import.", "**Ask a Question** opens Chat.",
                 "**Open Notebooks** opens Notebooks."}),
        heading("Coming up"),
        text("Two lists of up to five rows: **Events** (unpaid due dates and expiry dates up to two weeks out, soonest "
             "first) and **Todos** (overdue first, then by priority, then by due date). **Open Calendar** opens the "
             "Calendar."),
        heading("Recent documents"),
        text("The five documents read most recently, with their type, who issued them, the amount and when they were "
             "filed. Click one to open it; **Show All Documents** opens the Documents page."),
        heading("Your first document"),
        text("An empty library shows three first steps and a drop box with **Import Documents…** and **Add Sample "
             "Documents** (six made-up bills, receipts and statements, already read)."),
    };
}

// Covers the Import page from choosing files to what follows the reading. Import is a command, so
// its key comes from {file.import}, while the menu path beside it is typed out and does not follow
// a renamed menu item.
std::vector<HelpBlock> upload() {
    // The limits are literals: 30 seconds between looks at a watched folder and 200 MB a file. By
    // this text, a folder that held 12 files when it was picked and then gets a 13th brings in
    // only the 13th. The first step is cut into short literals, and "files or whole " needs its
    // closing space so that it does not run into "folders".
    return {
        text("The Import page takes PDFs, photos and scans (JPEG, PNG, HEIC, TIFF) and .eml emails saved from your "
             "mail program. Importing needs the AI models (see Settings)."),
        heading("How to import"),
        steps({"Click the import area, press **{file.import}** or choose **File > Import Documents…**, and choose "
               "files or whole "
               "folders of them.",
               "Or **drag and drop** files or folders anywhere onto the window.",
               "Each image becomes a PDF, the right way up, with a page for each page of a multi-page TIFF. An email's "
               "PDF and photo attachments are imported and listed on Email Intake.",
               "Scans sent from the Quorrel app on a paired phone or tablet come in here too (see **Settings > Phone "
               "& Tablet**).",
               "**Watch a Folder…** imports new PDFs, images and emails saved in one folder (not its subfolders) every "
               "30 seconds while the app is open and unlocked, leaving out what the folder already held when you "
               "picked it. **Change…** picks another folder and **Stop Watching** stops.",
               "A progress card counts the import's documents and pages, then successes and failures. **Pause** stops "
               "after the pages being read, **Resume** carries on, and **Cancel the Rest** asks, then removes the "
               "documents not yet read (saved ones and those sent to **Read Again** stay). A document opened while "
               "reading is paused says so, with **Resume**.",
               "If the watched folder is deleted or its drive is ejected, the Import page says so: choose it again "
               "with **Change…**.",
               "**Go to Documents** opens the list; File ▸ Import Documents adds more."}),
        heading("What happens after an import"),
        text("Local AI models read every page, scans and handwriting too, and nothing is sent anywhere. Each document "
             "is named, dated and classified, with a summary and a card, and receipts are matched to statement "
             "lines."),
        heading("Tips"),
        bullets({"Files up to 200 MB each are imported; bigger ones are skipped.",
                 "With **Show Quorrel in the system tray** on (Settings > General), the tray icon shows import "
                 "progress and opens the status panel with **Open Quorrel**, **Import Documents…**, **Lock Quorrel** "
                 "and **Quit Quorrel**; **File > Show Status Panel** opens the same panel.",
                 "A file that's already in the library isn't added twice.",
                 "A document that looks like a copy of another is flagged as a possible duplicate (see Duplicate "
                 "Detection).",
                 "**Saved with gaps** lists documents with a page that couldn't be read or figures that don't add up, "
                 "with **Read Again** and **Dismiss**; **Couldn't be read** lists failures with **Retry Failed**."}),
    };
}

// Describes the table and what can be done from it. The column names appear three times, in the
// opening paragraph, under Sorting and in the view buttons, so a column added or renamed has to be
// followed through all of them.
std::vector<HelpBlock> documents() {
    // Only the select-all key is a token, {edit.selectAll}. Tab, Return, Space, Delete and Escape
    // are written out, so a change to what they do in the table has to be made in this text by
    // hand. The short type codes, Stmt and Rcpt, are examples and not the full list.
    return {
        text("The Documents page lists every document in a table: **Date**, **Name** (who issued it and its title), "
             "**Amount**, **Type** and **Added**."),
        text("A read document is named by its card: its date, issuer, a short type code such as Stmt or Rcpt, the last "
             "four digits, and **Notes** or **Signed**. The imported file's name shows on hover and on the document's "
             "page."),
        heading("Searching"),
        text("Type in **Filter documents** to find documents by the words in them, their original file name, title or "
             "who issued them. The line under it shows how many match out of the total."),
        heading("Sorting"),
        text("The **Date**, **Name**, **Amount**, **Type** and **Added** headings sort the list, and a second click "
             "reverses it; beside the preview one sort button sets both. Tab reaches the table, where the arrows move, "
             "Return opens, Space checks, {edit.selectAll} checks all, Delete deletes the checked documents and Escape "
             "unchecks "
             "them."),
        heading("Filters and view"),
        text("**Filter** shows one state (waiting, being read, read, couldn't be read) or one kind; a document being "
             "read shows its current step."),
        text("The chips beside the count (**possible duplicates**, **with no date**, **couldn't be read**) show only "
             "those documents; a second click, or a filter's own chip, clears them. Other buttons hide or show the "
             "**Document Date**, **Type** and **Added** columns and set the thumbnail size, and both are remembered."),
        heading("Actions"),
        bullets({"**Click** a document to see it beside the list; **double-click** opens it.",
                 "**Right-click** a document, or click its **⋮** button, for **Open in New Window**, **Add to "
                 "Notebook**, **Export Archive Copy (PDF/A)…**, **Export Originals…** and **Delete…**. With documents "
                 "checked, it acts on all of them.",
                 "**Export Archive Copy (PDF/A)…** writes the selected documents into a folder as archive copies named "
                 "by their cards; **Export Originals…** writes each document's imported file instead.",
                 "Check the boxes to select several documents. The bar above the table shows how many, with "
                 "**Deselect All**, **Delete…** and an **Actions** menu.",
                 "The checkbox in the heading selects every document in the list."}),
        text("With an empty library, the page offers **Import Document** and **Add Sample Documents**."),
    };
}

// Two different ways to open a document meet here: one click shows it beside the list, a double
// click gives it its own window. documents() says the same about clicking, so the two pages have
// to agree.
std::vector<HelpBlock> documentViewer() {
    // The three exports differ in what they write, and the wording keeps them apart: the archive
    // copy and the searchable copy add the read text over the pages, while **Export a Copy…**
    // gives the imported file's bytes. "Both copies" means the first two. {go.previous} and
    // {go.next} also stand in shortcuts(), so a changed key shows alike in both.
    return {
        text("Clicking a document shows it beside the list; double-clicking opens it in a window of its own. The PDF "
             "is decrypted in memory only, never to disk."),
        heading("Header"),
        bullets({"**Escape** returns to the list.",
                 "**Previous** and **Next** in the Go menu ({go.previous} and {go.next}) move to the previous or "
                 "next document in the list.",
                 "**Export** offers **Export Archive Copy (PDF/A)…** (the imported file with the read text over each "
                 "page, the card as title, author, subject and keywords, and the card, text and CSV attached), "
                 "**Export Searchable Copy…** (a plain PDF with the same text, once the document is read) and "
                 "**Export a Copy…** (the imported file's bytes). Both copies keep filled-in forms, signatures and "
                 "highlights.",
                 "**Read Again** reads the document with the current AI models. Your corrections stay, and the earlier "
                 "reading stays in use until the new one is saved, or if it fails.",
                 "**Delete** removes the document, its stored copy and its readings. Its statement lines leave the "
                 "books at the next Post to Books; saved chats and notebook items keep what they used; the history "
                 "records the deletion."}),
        heading("Tabs"),
        bullets({"**PDF**: the original, with the page number and zoom.",
                 "**Text**: the document written out in clear sentences by the AI, which search reads.",
                 "**Info**: the file's facts, the **Document Date**, the card (**From**, **Total**, transactions, "
                 "items, payments, statement and receipt details, and **Details** fields you can correct with the "
                 "pencil and restore with the arrow), **Export CSV…** and the **Chain of custody**."}),
        heading("Banners"),
        text("A banner says when a document may be a copy (with **Compare**, which shows the two side by side, **Keep "
             "Both** and **Delete This Copy**), is still being read, or couldn't be read."),
    };
}

// Separates answers that cite the documents from general ones, which depends on **Search
// documents**. The exception for a notebook's chat is stated here in brackets and described in
// notebookWorkspace().
std::vector<HelpBlock> chat() {
    // {file.new} is one token with a different meaning on each page: a chat here, an event in
    // calendar(), a class, journal entry, vendor or asset in accounting(). The help shows one key
    // for all of them, and each text has to say what it starts. Escape for **Stop** is typed out,
    // unlike the browser's {view.stop}.
    return {
        text("Chat answers from the local models on its own until **Search documents** is on; then its answers cite "
             "your documents (a notebook's chat always does). Each answer is labelled **From your documents** or "
             "**General answer**, and **Search my documents** asks again with search on."),
        heading("Asking"),
        steps({"Click **New Chat** ({file.new}), or pick a starter card such as **Spending this year** to fill in a "
               "question.",
               "Type your question and press Return.",
               "The answer is written out as it comes, with numbered citations under it when Search documents is on. "
               "Click a citation to see the passage, then **View Document** to open it.",
               "**Stop** (Escape) ends an answer early; nothing is saved and your question goes back in the field. The "
               "copy button under an answer copies its text."}),
        text("With search on, spending questions add up read transactions and imported bank rows once each, leaving "
             "out duplicates and counting merged payees under any of their names; a question about one bill gives its "
             "newest amount. The first question loads the models."),
        heading("Conversations"),
        text("Chats are saved and listed on the left, under Today, Yesterday, This Week and Older. Click one to reopen "
             "it. To rename or delete a chat, right-click it and choose **Rename…** or **Delete…**."),
    };
}

// Describes browsing by hand first and recipes after it, because several limits hold only for one
// of the two. Browsing by hand opens any site, for example, while a recipe runs only on approved
// ones. A sentence moved across the **Recipes** heading would change what it promises.
std::vector<HelpBlock> browserAgent() {
    // The curly quotes in “are you sure?” need no escaping in the literal and reach the page
    // through fromUtf8. The limits on recipes are statements to the reader only: nothing in this
    // text switches them on, so they have to be kept in step with how the browser acts. The demo
    // bank is described here and again in triggers().
    return {
        text("**Open a Site** (under **Sites** on Fetch Statements) opens a site in a browser inside Quorrel. You sign "
             "in yourself: passwords and codes are never typed, read or saved for you. **Try the Demo Bank** opens a "
             "built-in pretend bank, which can be added once but never monthly."),
        bullets({"Browsing by hand opens any site. A file you click for on the opened site goes into the library; one "
                 "the site sends by itself, or one from another site, asks **Keep** or **Discard** first.",
                 "Typed addresses always open over HTTPS (an http address is changed to https) and plain-HTTP pages "
                 "are refused. Back, Forward, Reload and the address bar work as in any web browser; a link that "
                 "opens a new window opens in the same one.",
                 "A downloaded PDF or image is added and read like an import; a file named .pdf that is not a PDF is "
                 "left out.",
                 "A CSV you download opens the bank import from Accounting; a scheduled run imports the site's next "
                 "CSV into the account you chose.",
                 "Other files are left out. Downloads wait in a private temporary folder until the library holds its "
                 "encrypted copy, and are deleted on lock or quit; closing the browser drops an unfinished download.",
                 "**Steps** logs each page, download, automated step and hand-back with its time and outcome; "
                 "addresses are stored without the part after **?**.",
                 "Each browser session keeps its own cookies, named after its starting site, on this computer outside "
                 "the encrypted library; **Forget Sign-ins** removes them all."}),
        heading("Recipes"),
        text("**Record a Recipe** records the link and button clicks up to a statement download (never typing, and "
             "never clicks that pay or order). **Fetch with Recipe** replays them, and **Record Again** replaces a "
             "recipe. Recipes are stored in the encrypted library."),
        bullets({"A recipe finds each link by its place on the page, so the first row of a list is still the newest "
                 "statement next month. If the site changed and a step no longer matches, it stops and says which "
                 "step.",
                 "At a sign-in page, a code, a CAPTCHA or a payment form it stops and shows **Your turn**. Do that "
                 "part yourself; it goes on when the page no longer asks, or when you click **Continue**.",
                 "Recipes run only on sites you approved; another site stops the run with **Allow**. Embedded parts "
                 "of a page can't send files during a run. **Remove** deletes a site's approval, recipe and sign-ins.",
                 "It never presses a button or picks a menu choice that reads like paying, transferring, ordering, "
                 "cancelling, deleting, saving or changing settings; it hands the page to you instead. A site's “are "
                 "you sure?” question is answered no.",
                 "**Stop** ({view.stop}) ends it at once."}),
    };
}

// Explains the list of statements to get, with a bullet for each kind of item and what makes it
// due. The later part, On their own, uses the words of the first: **Run** is both the way to fetch
// by hand and the way to release an item that waits for a sign-in, an account or the end of a
// pause.
std::vector<HelpBlock> triggers() {
    // A monthly day that a month lacks falls back to its last day: a site set to the 31st is due
    // on April 30. The counter reads as hand-ins, not tries: **9 of 10 automatic** means that of
    // the last 10 runs that sent a document, 9 ran by themselves and 1 by hand. A run that sent
    // nothing is not among the 10. The pause after 3 failures counts failures in a row.
    return {
        text("Fetch Statements lists the statements still to get, in three tabs: **To fetch**, **Sites** and "
             "**History**. **Run** opens the site (or starts its recipe), and the item is done once a document "
             "downloaded in that run is read."),
        heading("To fetch"),
        bullets({"**Email link**: a statement or bill link that Email Intake found, led by the website it opens. It "
                 "never fetches by itself, and **Dismiss** removes it for good.",
                 "**Calendar**: a recurring Calendar event due within 14 days whose statement hasn't come yet. **Run** "
                 "opens the added site whose name matches the bill's; otherwise **Add Site** fills in the name.",
                 "**Schedule**: a site you set to repeat every month on a day (the month's last day when it's "
                 "shorter). It's due from that day until a run saves a document.",
                 "**Site**: a site you added once, due until a run saves a document. Removed and added again, it's due "
                 "again."}),
        text("**Sites** opens any address and lists the sites with their recipes. **Add a Site** takes a name, an "
             "address and **Once** or **Every month** on a day; **Remove** takes one away. **History** lists every "
             "browser session, newest first. **Try the Demo Bank** opens the pretend bank."),
        heading("On their own"),
        text("A due item whose site has a recipe fetches by itself, at most once a day, while Quorrel runs with the "
             "library unlocked (or locked while imports finish), in a hidden browser that never types a password. Its "
             "row shows **Fetching by itself**, and History marks the run **Automatic**."),
        bullets({"**Sign-in needed**: the site had signed you out. Nothing is typed for you; you get a notification, "
                 "and nothing more is tried until you press **Run** and sign in.",
                 "**Choose an account**: the site sent a bank file (CSV) before one was imported from it, or with "
                 "changed columns. **Run** and choosing its account settles it, and later files follow it (with a "
                 "notification and **Undo**).",
                 "**Waiting for the screen**: with the screen locked or another app full screen the hidden page can't "
                 "draw, so the run waits and starts once you're back.",
                 "**Paused**: 3 automatic runs in a row failed. Press **Run** to fetch it yourself; that starts the "
                 "schedule again.",
                 "Each site's line counts its fetches, like **9 of 10 automatic**: of its last 10 runs that sent a "
                 "document to your library, how many ran by itself."}),
        text("While **Due date reminders** is on (the default; Settings > Email & Calendar), you also get a "
             "notification naming a download when it's read and saved, or couldn't be read, and one when a site "
             "needs you to sign in or was paused."),
    };
}

// Short on purpose of its content: it covers the list of notebooks only, and the open notebook has
// a page of its own in notebookWorkspace().
std::vector<HelpBlock> notebooks() {
    // The two steps are alternatives, not a sequence, and the "Or" at the start of the second is
    // what tells the reader so. **Add to Notebook** is a command of the Documents page, named in
    // documents() under its right-click menu as well.
    return {
        text("A notebook is a set of documents to chat with and to make mind maps, reports and tables from."),
        heading("Creating a notebook"),
        steps({"Click **New Notebook** and give it a name.",
               "Or, in Documents, select documents, right-click and choose **Add to Notebook** > **New Notebook…**."}),
        heading("Managing notebooks"),
        bullets({"Switch notebooks with **‹ Notebooks**, top left: it goes back to the list.",
                 "The **⋯** menu next to the notebook's name renames or deletes it.",
                 "To add documents, select them in Documents, right-click and choose **Add to Notebook** (documents "
                 "still being read can't be added yet)."}),
    };
}

// Follows the screen from left to right, with the column's place in each heading. If the columns
// moved, the headings would have to change along with the order of the blocks.
std::vector<HelpBlock> notebookWorkspace() {
    // Two sentences are quoted with escaped quotes because they appear word for word in a report
    // or under a mind map; a change to either wording has to be repeated here, or a search of the
    // help for the words on the screen finds nothing. "At most twice" counts the continuations, so
    // a long report is written in up to three parts: the first and two more.
    return {
        text("An open notebook has three columns."),
        heading("Sources (left)"),
        text("The notebook's documents, each with a checkbox. Only checked sources are used for answers and studio "
             "items; the heading shows how many are on. Right-click a source to **Remove from Notebook**."),
        heading("Chat or studio item (center)"),
        text("A chat that answers only from the checked sources, or the studio item you opened. **Save as Note** under "
             "an answer keeps it in the notebook."),
        heading("Studio (right)"),
        bullets({"**New Chat** starts another conversation.",
                 "**New Mind Map** draws the sources as a map: open its branches with the arrows, drag or pinch to "
                 "move and zoom, and click a box to ask about it in the map's own chat. **Map**, **Both** and "
                 "**Chat** choose what shows.",
                 "**New Report…** writes a briefing doc, study guide, blog post, FAQ, timeline or custom report, with "
                 "your instructions if you give any, citing the sources by number such as [1] and listing them under "
                 "**Sources**.",
                 "A report ends with, and a mind map's caption shows, \"Check against the documents:\" when it holds "
                 "an amount, date or number that no source prints. It is a flag, not a check of the facts.",
                 "**New Data Table…** builds a table from the sources: describe the rows and filters, or let the model "
                 "pick the columns. **Export CSV…** saves it.",
                 "A report that reaches its length limit carries on at most twice; what it wrote by then is saved "
                 "ending with \"This stopped early at its length limit, so the end is missing.\", and turning sources "
                 "off does not help."}),
        text("Everything made here is listed under **Saved**, newest first. Right-click an item and choose "
             "**Rename…** or **Delete…**. An open note, report or mind map has **Copy** and **Export…** (a Markdown "
             "file); a table has **Export CSV…**."),
    };
}

// The longest rules of the help are here, since events come from documents, repeat, and close
// themselves when a payment is found. The Events bullets build on each other: adding, completing,
// payments, repeats and then reminders, with later ones using names such as **Undo** and
// **Priority** explained earlier.
std::vector<HelpBlock> calendar() {
    return {
        text("The Calendar page has three tabs: **Events**, **Accounts** and **Todos**."),
        heading("Events"),
        text("The due dates printed on your documents become events, and so do expiries, renewals, warranty and offer "
             "ends, return-by dates and subscription dates (Net 30 is 30 days after the document's date; a month and "
             "year expiry counts as the month's last day). Summary cards, the **Cash Flow Forecast** (30, 60 or 90 "
             "days), the list and month views and **Source** sit above them."),
        bullets(
            {"**Add Event…** ({file.new}) adds an event of your own with a title, a due date and optionally an amount, "
             "notes, a repeat and a priority; change it later through **Edit** or the **···** menu.",
             "**Priority** in the **···** menu, or on the selection's bar, sets P1 to P4. Events due on the same "
             "day list P1 first; the priority filter shows one level. A recurring event's next ones keep its "
             "priority.",
             "Complete an event (the check) or dismiss it (the cross), with **Undo**; **Reopen** or **Mark "
             "Unpaid** brings it back later. Finished events show under **Completed**, **Dismissed** or "
             "**Paid**, and expiries that have passed under **Expired**, not as overdue.",
             "Click the check box button at the end of the row, after **Add Event…** (in the list view), then "
             "check events or click **Select All**, and **Complete**, **Dismiss** or set the **Priority** of them "
             "all at once.",
             "**Snooze** (tomorrow, next week, next month, 7 days) and **Reschedule** (which shows the earlier "
             "date; moving a document's first date moves its later repeats).",
             "**Correct…** fixes a misread total, payee or due date everywhere, also across readings; **Use What "
             "Was Read** restores a field.",
             "Quorrel checks a bill off when it finds its payment on a statement, in a bank file, on a receipt or "
             "noted on the bill (**noted on the bill**). Events without an amount wait for you.",
             "A payment completes an event when it is dated within a week of the due date, carries the payee's "
             "name (in any form its documents print: all words of a short name or two words of a longer one, "
             "possibly cut short) and matches the amount within one unit of the home currency. A statement's "
             "bill line for the exact amount, and a payment towards a statement's due date, need no name. Refund "
             "slips, statements in another currency and statements with a page cut off pay nothing.",
             "A bill as the Bills page lists it also completes when the lines Accounting pairs with it cover its "
             "amount, however early. Each line pays one event, and deleting its statement or bank import opens "
             "the event again. Inside a bank file's dates, a statement line the file lacks pays nothing until "
             "**Post Anyway**; a newer statement of the same card settles the older ones. **Auto-Completed** "
             "counts this month's, and completing a bill here marks it paid on Bills.",
             "**Make Recurring** repeats an event daily, weekly, monthly, quarterly or annually, every one or more "
             "periods, until an optional end date. The next occurrence shows up when this one is completed, and "
             "the month view shows the next three, faded. Dismissing an occurrence skips it; **No Recurrence** "
             "stops the repeat; a newer document from the same payee due within a week of the next date takes "
             "its place.",
             "**Export Calendar…** saves the active events and dated open todos as an unencrypted calendar file, a "
             "snapshot that does not update.",
             "**Due date reminders** notify at 9 AM three days before an event (or as set under **Remind me**, or "
             "per event with **Remind Me**) and the day before a todo, also while Quorrel is in front. Paying or "
             "completing marks the reminder read.",
             "Reminders are on by default. Turning Quorrel's notifications off in the desktop's settings turns "
             "**Due date reminders** off, and locking clears the ones already delivered."}),
        heading("Accounts"),
        text("Your accounts with banks, card issuers, utilities, insurers and vendors, read from your documents: "
             "**Active** within the last year, else **No recent documents**, with the newest statement balance. "
             "**Merge**, **Unmerge** and **Export CSV…**. **Subscriptions** lists monthly repeating charges, and "
             "**Fetch Monthly…** adds their site to Fetch Statements."),
        heading("Todos"),
        bullets({"**Add Todo** takes a title, a project, a priority (P1 to P4), a due date and a description.",
                 "Click a todo's circle to complete it, or the todo to edit it. The status filter shows open, overdue "
                 "or completed todos.",
                 "Projects in the sidebar group todos; todos without one are in the **Inbox**.",
                 "The board view sorts todos into columns by priority: drag a card to another column to change it.",
                 "Todos with a due date also show on the month calendar."}),
    };
}

// Follows the Accounting pages, with a heading for each, after a short start-up list and the rules
// for counting an amount once. Simple mode has four of these pages, and the rest belong to
// **Advanced**, so a page moved between the modes has to be changed in the paragraph about the
// switch as well.
std::vector<HelpBlock> accounting() {
    // Numbers behind some of the rules: with a usual charge of 40 and three earlier charges, 120
    // is an **Unusual Amount**. Two charges of 25 two days apart are a **Possible Duplicate**, but
    // two of 15 are not, because the three-day span starts at 20. A bill 45 days late falls under
    // 31–60 in **Aging**. A tax form sent in March 2026 belongs to 2025 unless its title says
    // otherwise. An asset of 3,700 with 100 salvage over 36 months loses 3,600 / 36 = 100 a month.
    return {
        text("Accounting works from the transactions on your saved documents (receipts, bills and the lines of bank "
             "and card statements) and from bank files (CSV) you import. To get started:"),
        bullets({"Import a bank or card statement on the Import page, or choose **Import CSV…** on Transactions.",
                 "Pick a **Category** for each transaction; **Needs Review** lists the ones without.",
                 "Choose **Post to Books** on Transactions to write them to the journal, which Advanced mode's reports "
                 "read.",
                 "Open **Reports** for your Profit & Loss and the rest."}),
        text("The switch picks **Simple** mode (the default: Overview, Transactions, Reconciliation and Reports) or "
             "**Advanced** mode, which adds the rest of the ledger pages."),
        heading("How amounts are counted"),
        text("Over its dates the bank file comes first: statement lines it has are greyed **Covered by the bank "
             "file**, and lines it lacks show **Not in the bank file** until **Post Anyway**. A payment already "
             "covered counts once, a payment line pays a bill only when it names the bill's payee, and invoices you "
             "sent are not spending."),
        heading("Overview or Dashboard"),
        text("The Overview shows what you earned and spent in the period, a Getting Started checklist and how many "
             "transactions have no category. Advanced mode calls it Dashboard and adds trends, top categories and "
             "**AI Insights**."),
        text("**AI Insights**: **Make Insights** has the AI write 3 to 5 notes from figures the app works out itself "
             "(never from the documents), and drops any note with another number. **Show transactions** and "
             "**Refresh**."),
        heading("Transactions"),
        bullets({"A **Category** you pick can become a rule for its payee; **Remove Rule** undoes it, and **Rules…** "
                 "lists every payee rule.",
                 "A bill's or receipt's category, read off the document, shows as **Suggested** until you pick one; "
                 "**Accept Suggestions** files every suggested row at once. A statement's lines get no suggestion: "
                 "file them by hand or with a rule.",
                 "**Needs Review** lists transactions with no category, **Done** the rest.",
                 "Check several rows to categorize them at once.",
                 "**Import CSV…** reads a bank or card file into the account and column mapping you choose, skipping "
                 "rows already imported even when reworded, redated or sign-flipped; **Join** links a new account to a "
                 "card's statements.",
                 "**Post to Books** writes the categorized lines and imported rows to the journal (a book icon marks "
                 "them). A changed category reverses and posts again, and a later bank file replaces its statement's "
                 "entries for its dates.",
                 "**Delete Imported** removes checked rows that came from a bank file, such as a file imported into "
                 "the wrong account; the next **Post to Books** reverses any that were posted.",
                 "**Export…** saves the rows shown as a CSV file.",
                 "Click a transaction to see its documents. **Browse All** attaches any saved document, nearest its "
                 "date first; **Detach** takes one off, including a receipt matched by amount. This changes what's "
                 "shown, not how the payment counts."}),
        heading("Reconciliation"),
        text("Reconcile a statement with **Reconcile** or **Manual Setup**, tick lines until the **Difference** is "
             "0.00, then **Finish Reconciliation**. **Post Adjustment…**, the opening balance against Owner's Equity, "
             "**Reopen**, **Discard…** and a CSV export are there too."),
        heading("Chart of Accounts"),
        text("Accounts by type, from a standard small-business chart. **Add Account…** takes a 4-digit code, a name "
             "and a type; accounts can be deactivated; **Edit** sets the cash-flow section and the current flag; "
             "**Category Accounts** ties categories to accounts."),
        heading("Classes"),
        text("Classes label transactions (**New Class**, {file.new}; the **Class** picker on a transaction's sheet), "
             "each with "
             "its yearly revenue, expenses and net and a Profit & Loss of its own. **Deactivate** hides one from the "
             "menu."),
        heading("Journal Entries"),
        text("Posted entries, newest first. **New Entry…** ({file.new}) posts once debits equal credits. Entries are "
             "never "
             "edited or deleted: **Reverse** posts a mirror entry dated today. **Export CSV…**."),
        heading("Recurring Entries"),
        text("Templates for entries no bank line posts, with their lines, first run, a period from weekly to yearly "
             "and an optional end. Runs that are due are listed when the library opens, with **Post**, **Skip** and "
             "**Later**; **Pause** and **Resume** stop and restart a template."),
        heading("Budgets"),
        text("A monthly amount per spending category, with what was spent, what is left and a bar that turns red when "
             "over. The arrows step through the months."),
        heading("Vendors"),
        text("The vendors you keep plus every issuer of a saved bill, with their payments. **New Vendor** ({file.new}) "
             "and "
             "**Edit** (email, payment terms in days, 1099); **Deactivate** and **Reactivate**."),
        heading("Bills"),
        text("Saved bills with their payments and the balance owed, filtered by status or vendor. **Mark Paid**, "
             "**Mark Unpaid** and **Record Payment…** for payments made outside the library."),
        heading("Fixed Assets"),
        text("**Add Asset** ({file.new}) depreciates cost less salvage in a straight line each month, posted by **Post "
             "Depreciation** from Depreciation (6040) to Accumulated Depreciation (1600). **Possible Assets** lists "
             "purchases of 2,500 or more (250,000 in yen or won), with **Add as Asset** and **Not an Asset**."),
        heading("Anomalies"),
        text("**Unusual Amount** (3 times the payee's usual, after 3 earlier charges), **Possible Duplicate** (the "
             "same payee and amount within a day, or within 3 days for 20 or more, 2,000 in yen or won), **New "
             "Recurring Charge** (the second time within 45 days) and **Fee Charged**. **Dismiss** and **Restore**."),
        heading("Report Builder"),
        text("Choose the **Rows** (accounts, categories or payees) and the **Columns** (month, quarter, year, class or "
             "one total). **Save Report…** keeps it by name under **Saved Reports**; **Export CSV…**."),
        heading("Reports"),
        bullets({"**Profit & Loss** adds up income and expenses for a period: by category in Simple mode (click a line "
                 "to see its transactions), by account from the journal in Advanced mode. It exports to CSV.",
                 "**By Payee** shows what you paid each payee, a column a year. It exports to CSV, in Simple and "
                 "Advanced mode.",
                 "**Calendar Year** gathers one year's tax documents (a form sent from January to April counts for the "
                 "year before unless its title says otherwise) and the year's spending by category and payee, with a "
                 "CSV export in both modes.",
                 "**Balance Sheet** and **Trial Balance** read the journal as of a date and show whether it balances. "
                 "Both export to CSV.",
                 "**Aging** groups unpaid invoices and bills by days past due (0–30, 31–60, 61–90, 91–120, over 120). "
                 "It exports to CSV.",
                 "**Cash Flow** explains the cash accounts from net income, section by section; the **Cash Balance** "
                 "chart shows month-end cash and, after three months of losses, the months of runway. It exports to "
                 "CSV.",
                 "**Ratios** shows current, quick, margins (over the year so far) and debt to equity on two dates. It "
                 "exports to CSV."}),
        text("If an entry no longer matches what the history log recorded when it posted, a warning names it: check "
             "it against its document on Journal Entries (Advanced) and reverse it if it's wrong."),
    };
}

// Covers the list of names, the graph and the page of one name. The bullets at the end are about
// correcting what was read, and each says what happens to the documents, which a rename or a
// removal leaves as they are.
std::vector<HelpBlock> entities() {
    // Names that differ only in capitals, spacing or a company suffix count as one, so "NORTH CAFE
    // LLC" and "North Cafe" share an entry; pairs that differ in more than that are the subject of
    // entityReview(). The limit of 500 names stands twice, for the whole graph and for the graph
    // of one name, and both have to be changed together. The zoom keys are tokens that shortcuts()
    // uses in part too.
    return {
        text("The people, organizations and places your documents name, with their document counts, narrowed by "
             "**All**, **People**, **Organizations** and **Places**. Names that differ only in capitals, spacing or a "
             "suffix such as Inc or LLC count as one."),
        text("After each import the AI reads every saved document once more for names and how they relate, keeping "
             "only names that are printed. Older documents are read in the background, and failed reads are tried "
             "again."),
        text("**Graph** draws the names (at most 500) with stated and co-occurrence lines, sized by document count; "
             "move, zoom ({view.zoomIn}, {view.zoomOut} and {view.zoomToFit}), select and step through it with the "
             "keyboard. **Stated Only** and "
             "**Live**."),
        text("An opened name shows **Documents**, **Relationships** and **Graph** (names one or two steps away, at "
             "most 500); an organization also has **Overview**, **Events** and **Accounts**."),
        bullets({"**Actions › Rename…** renames a person or place; an organization's new name shows on every page "
                 "while its documents keep their printed name.",
                 "**Actions › Confirm** keeps a name even when no document names it any more.",
                 "**Actions › Remove…** takes a name off the page and the graph, and reading its documents again won't "
                 "bring it back. The documents stay."}),
    };
}

// Pairs and groups are described apart because their buttons differ: a pair has **Merge** and
// **Keep Separate**, a group has **Merge N Names** and **Keep All Separate**. The N stands for a
// number the button shows and is not a token that prose() fills in.
std::vector<HelpBlock> entityReview() {
    // The letters M, S and Z are typed into the text and not taken from command tokens, while undo
    // has both forms: Z on this page and {edit.undo} from the Edit menu. The 92 in **Merge N Sure
    // Matches…** is a floor, so a pair at exactly 92% is listed and one at 91% is not. The
    // percentage under **More Options** is the reader's own.
    return {
        text("Pairs of names (or groups of three or more) that are likely the same, with the words that differ in "
             "bold, their document counts and how alike they are. Payees seen only on statements are offered with an "
             "organization."),
        bullets({"**Merge** makes the two one on every page, named after the one with more documents (the ▾ picks "
                 "the other name for an organization).",
                 "**Keep Separate** keeps them apart and stops suggesting the pair.",
                 "In a group, untick any name that doesn't belong, then **Merge N Names**; **Keep All Separate** "
                 "decides the whole group.",
                 "**Merge N Sure Matches…** lists every pair at least 92% alike; **More Options** merges or separates "
                 "every pair above or below a percentage you type. Names you kept separate are never merged this way.",
                 "Keys: ↑ and ↓ move between pairs, **M** merges, **S** keeps separate, **Z** undoes, and Return "
                 "opens the first name's profile.",
                 "**Undo** (or Edit > Undo, {edit.undo}) takes the last decision back; **Merged** and **Kept "
                 "Separate** list "
                 "every decision, each with its own Undo."}),
    };
}

// Two different things are called a copy here, and the list keeps them apart: the same file is not
// added at all, while the other kinds are added and flagged. The review steps apply only to the
// flagged ones.
std::vector<HelpBlock> duplicates() {
    // For a scan all the conditions have to hold together: a scan and a PDF with the same date and
    // amount but 2 pages against 3 are not a match by this text. The references count only when
    // both documents show them. **Undo** is offered after **Keep Both**, which changes a flag;
    // **Keep This One** deletes the other document and so asks first. {edit.undo} is the same
    // token as in entityReview().
    return {
        text("When a new document looks like a copy of one already in the library, it's flagged for review here, with "
             "the reason they match. Nothing is deleted unless you delete it."),
        heading("What counts as a copy"),
        bullets({"**The same file**: it isn't added again, since the library already has it.",
                 "**The same text**: every page reads the same, ignoring case and spacing.",
                 "**The same email and attachment**: a file from the same email under the same name, added twice.",
                 "**The same statement**: a bank, card or investment statement with the same issuer, account, period, "
                 "total and transactions or holdings.",
                 "**A scan of the same document**: a scan beside its PDF, or two scans of one paper, with the same "
                 "date, amount, page count, account digits and reference when both show them, and nearly all the same "
                 "words."}),
        text("Two PDFs are copies only by their file, text or statement: a similar document is another document. A "
             "document of another type is never a copy: a receipt isn't the invoice it paid."),
        heading("Reviewing duplicates"),
        steps({"The first flagged pair opens by itself, showing the first page of each side by side, marked **New** "
               "and **Existing**. Click another row to open it.",
               "Click **Keep Both** if they're different documents that just look alike. **Undo** ({edit.undo}) flags "
               "the pair "
               "again.",
               "Click **Keep This One** under the one you want: the other is deleted once you confirm. A new document "
               "kept takes the existing one's place, in the books too."}),
        text("When every flag is resolved, the page shows how many were reviewed. A document's page offers the same "
             "choices, and the status menu shows **Pending**, **All**, **Kept Both** and **Deleted**."),
    };
}

// Takes the phrase for one more mailbox provider from buildSections(), so whether that provider is
// named is decided there and the sentence is put together here. The phrase is used as it comes: it
// does not pass through prose(), so names and keys in it have to be settled already.
std::vector<HelpBlock> emailIntake(const QString& outlook) {
    // Built before the list of blocks, since the sentence has a part known only at run time and
    // text() takes just a literal. The first part ends with a comma and a space, ready for the
    // next name.
    HelpBlock mailboxes = text("**Add Mailbox…** connects a mailbox at iCloud Mail, Fastmail, Gmail, Yahoo Mail, ");
    // text() has made exactly one string, so index 0 exists. The phrase stands between "Yahoo
    // Mail, " and "Proton Mail Bridge", so a phrase that names a provider has to end with its own
    // comma and space or the two names run together.
    mailboxes.strings[0] += outlook + prose("Proton Mail Bridge or any provider with IMAP. Most use an app password, "
                                            "stored in the desktop's keyring and never synced, and the connection "
                                            "is always encrypted.");
    // The order goes from adding an email by hand, through the rules, to mailboxes that are
    // checked by themselves. A check of up to 1,000 emails at 50 a time takes at most 20
    // downloads. The 15-minute interval is written here and in settings(), so both have to change
    // together. "Passed over after three checks in a row" means that the email stops the first
    // checks and then no longer holds up those behind it. The finished mailbox paragraph goes in
    // after its heading, like any other block.
    return {
        text("Email Intake imports the PDFs and photos attached to emails (named JPEG, PNG, HEIC or TIFF files of 50 "
             "KB or more become PDFs). An email without a PDF is saved as a PDF when it reads like a bill or receipt, "
             "or when a rule accepts it and it has no photo."),
        steps({"Drag a message from your mail program onto the drop zone on the Email Intake page, or save it as a "
               ".eml file (the raw message source) and click **Add .eml…**.",
               "Attachments, also those inside forwarded emails, are imported and read like an import; an email whose "
               "text reads like a bill is saved as a PDF too, so its due date reaches the Calendar."}),
        text("The page lists the emails added since you unlocked Quorrel: subject, sender and date, the PDFs found or "
             "saved, or **No PDF attachments** with **Save as PDF**, which saves the email itself."),
        heading("Rules and spam"),
        bullets({"**Rule Builder** and **Quick Add** accept a domain, an address or a subject keyword, or block a "
                 "sender. Rules apply in order to every mailbox and the first match wins; **Advanced** shows the "
                 "priorities and **Rule Tester** tries a sender and subject.",
                 "Emails no rule matches are screened for marketing and spam (one strong sign or two weaker ones). An "
                 "email with an attached PDF is never left out by these checks, and photos alone don't count.",
                 "Emails left out by a rule or the spam checks stay in the list with the reason and **Import Anyway**, "
                 "until you quit or lock. The list keeps the latest 200 emails.",
                 "Links to view a bill or statement online show under the email with **Open**, which opens them in the "
                 "app's browser, where what you download goes to your library. They also wait in Fetch Statements.",
                 "Saving an email as a PDF never loads anything from the internet: images and styles on the web are "
                 "left out, and scripts don't run."}),
        heading("Mailboxes (IMAP)"),
        mailboxes,
        bullets(
            {"**Test Connection** signs in and opens the folder without saving anything.",
             "**Check Now** reads the messages that arrived since the last check, on or after the date you chose, "
             "like emails you add. Messages stay unread and nothing on the server changes.",
             "Mailboxes are checked when the library opens, then every 15 minutes or at the times set in "
             "**Settings > Email & Calendar**, also behind the lock screen while imports finish; nothing is "
             "checked while Quorrel is quit or locked.",
             "A check downloads 50 emails at a time, up to 1,000. A check under way when the library locks keeps "
             "nothing. An email that fails stops the check, and is passed over after three checks in a row, named "
             "in the notification bell.",
             "**Fetch Dates…** imports the emails of a date range; **Edit** changes the password, folder and oldest "
             "date; **Rescan from this date** reads again. Neither imports an email twice.",
             "Each mailbox shows when it was last checked and the last error. **Delete** removes the mailbox and "
             "its password; documents already imported stay.",
             "Proton Mail Bridge must be running; either of its connection modes works."}),
    };
}

// Tells how to send a message and what goes with it. The support address is put in when the page
// is built, so the help names the same address as the rest of the app that asks supportAddress().
std::vector<HelpBlock> feedback() {
    // Kept as a variable because the address has to be joined on after text() has made the block.
    // The literal ends in "addressed to " with its space, and the sentence is finished by the next
    // statement.
    HelpBlock first =
        text("**New Feedback** takes a type (a bug, a feature request, a usability issue or a question), "
             "a title and a description. **Open in Email Program** opens the message in your email program, "
             "addressed to ");
    // The address is added without going through prose(), so one that contained the product's name
    // would not be rewritten with the display name. The full stop that ends the sentence starts
    // the following literal.
    first.strings[0] += supportAddress() + prose(". **Send Feedback…** in Settings > General opens the same form.");
    // The diagnostics are listed item by item, as a promise to the reader of what is added, so
    // anything added to the diagnostics has to be named here. The last words set the limit for a
    // plain report: no document contents or chats. For a bad reading the document's id, type and
    // page count come on top.
    return {
        first,
        text("On a document, **··· > Report a Bad Reading…** opens it titled “Bad reading”, with the document's id, "
             "type and page count added to the diagnostics; nothing of its text unless you paste it in."),
        text("**Include diagnostics** (on by default) shows the text that will be added before you send it: the "
             "version, the system, the computer's model and memory, the AI models' status, counts and the latest "
             "import errors with names and paths removed. Never document contents or chats."),
    };
}

// Has a heading for each group of the Settings page, and other pages send the reader to these by
// name, such as Settings > Email & Calendar or Settings > General. Renaming a group here therefore
// means searching the other functions for its name.
std::vector<HelpBlock> settings() {
    // The word in brackets after a switch is its default, (on) or (off), typed by hand. The
    // default of **Due date reminders** is given here and in triggers(), calendar() and
    // notifications(), so a change of it touches four functions. Two bullets explain settings that
    // do not exist, launch at login and currency, so that someone looking for them finds the
    // reason by searching. The sizes and the memory for **Fast** and **Precise** are literals too.
    return {
        text("Settings opens from the sidebar, or from the File menu ({app.settings}) in its own window."),
        heading("General"),
        bullets({"**Appearance**: **Match System**, **Light** or **Dark**, shown at once in every window.",
                 "**Show Quorrel in the system tray** (off): a tray icon with import progress that opens the status "
                 "panel (**Open Quorrel**, **Import Documents…**, **Lock Quorrel**, **Quit Quorrel**). Where the "
                 "desktop has no tray, **File > Show Status Panel** opens the same panel.",
                 "**Use memory in Chat** (on): Chat keeps only the notes you approve, listed here to delete.",
                 "**Send Feedback…** opens the Feedback form.",
                 "There is no Launch at Login switch: Linux desktops start programs from their own autostart "
                 "entries, and Quorrel writes one only while phone access is on, so that a paired phone reaches it "
                 "after a restart. Your desktop's startup settings can turn it off.",
                 "There is no currency setting: the library takes the currency of your system's region when it is "
                 "first opened and keeps it, and amounts use its decimals. Documents in another currency show their "
                 "own and stay out of totals."}),
        heading("Email & Calendar"),
        bullets({"**Due date reminders** (on): see Calendar.",
                 "**Check email at set times** (off): Email Intake checks your mailboxes every 15 minutes; on, each "
                 "day at the times you set (Add Time for more than one).",
                 "**Keep every email** (off): only emails with a bill, receipt or statement in them are saved, plus "
                 "attached PDFs and photos; on, every other email is saved as a PDF too, so it can be searched "
                 "(marketing and sign-in codes stay out)."}),
        heading("Security"),
        bullets({"**Lock after**: lock the library after 5, 15, 30 or 60 idle minutes, or never.",
                 "**Finish imports while locked** (on): when the screen locks or you are idle during an import or a "
                 "notebook task, the lock screen covers the library until the work finishes, then it locks; off, it "
                 "locks at once. Sleep and Lock ({app.lock}) always lock at once.",
                 "**Unlock with fingerprint** is not built in this version: the library unlocks with its password or "
                 "recovery key. **Change Password…** and **Make a New "
                 "Recovery Key…** (shown once; the old key stops opening the library but still opens older backups).",
                 "**Erase Everything…** deletes every document, everything read from them, the library's history, the "
                 "password, the recovery key and these settings. Backups you saved and the AI models stay."}),
        heading("AI Models"),
        text("**Mode** chooses **Fast** (about 29 GB, faster) or **Precise** (about 83 GB, more accurate, needs 128 GB "
             "of memory). Switching keeps your documents and search and waits until nothing is being read; documents "
             "keep their reading until **Read Again**."),
        text("One row per AI model job with its status, and the one action that fits: **Download…**, **Check Model "
             "Files** or **Repair**. A build without a download address downloads nothing: it lists the files to put "
             "into the Models folder and reads with them as soon as the last one is there. Only files whose "
             "fingerprint the build knows are checked."),
        heading("Chain of Custody"),
        text("**Check Again** verifies every event of the history, each sealing the one before; **Export History…** "
             "saves the events with their fingerprints and a README."),
    };
}

// A summary of what protects the library, with the details left to settings(). The idle lock,
// **Finish imports while locked** and the recovery key are described in both, and the two have to
// tell the same story.
std::vector<HelpBlock> vault() {
    // The section's id is vault while its title speaks of security, so code that looks the page up
    // has to use the id. {app.lock} stands here, in settings() and in shortcuts(), and one change
    // of the key reaches all three when the pages are next built.
    return {
        text("Your library lives only on this computer, encrypted with your password. The AI models run on this "
             "computer too, so your documents never leave it."),
        bullets({"Setting up chooses a password and a **recovery key**; **Forgot your password?** uses the key, and a "
                 "lost key is replaced in **Settings > Security**.",
                 "**Lock Quorrel** ({app.lock}) locks at once. The library also locks on sleep and after the idle "
                 "time, the lock screen covering it until an import finishes unless **Finish imports while locked** "
                 "is off.",
                 "What is done to documents is written to the library's history, in which each entry seals the one "
                 "before: it shows as **Chain of custody** on the **Info** tab, with each document's origin and who "
                 "took each browser step. Senders, subjects and download sites are stored only as fingerprints.",
                 "**File > Back Up Library…** and **Restore Library from Backup…**. An older copy put back any other "
                 "way shows a red warning at every unlock until **Accept This Copy…**, which is recorded."}),
    };
}

// One block of bullets without headings or an opening paragraph. The keys are tokens wherever a
// command has one, so this list follows a changed key without an edit. Escape, Return and the
// arrows are written out.
std::vector<HelpBlock> shortcuts() {
    // The first eight pages are given as a range, from {go.home} to {go.chat}, and not one by one.
    // That reads right only while the keys between the two run in sequence and the count stays
    // eight: a page put in between them needs a change of this text, though the two keys at the
    // ends would still be filled in.
    return {
        bullets(
            {"**{edit.search}** opens the command palette: go to any page or Accounting section, take the tour, or "
             "type "
             "two or more letters to find documents and organizations. ↑ and ↓ move, Return runs, Escape closes "
             "it.",
             "**{go.home}** to **{go.chat}** open the first eight pages in the sidebar; the **Go** menu lists every "
             "sidebar page.",
             "**{view.sidebar}** hides or shows the sidebar (**View > Hide Sidebar**, or **Show Sidebar** while it is "
             "hidden).",
             "**{file.import}** chooses files to import (**File > Import Documents…**).",
             "**{file.new}** starts a new chat on the Chat page, and adds an event or todo on the Calendar.",
             "On the Calendar's month view, **{view.today}** shows this month and **{go.previous}** and "
             "**{go.next}** change month.",
             "**Escape** goes back from a document to the list; **{go.previous}** and **{go.next}** move to "
             "the previous or next one.",
             "**{app.lock}** locks the library, **{app.settings}** opens Settings and **{help.help}** opens this page.",
             "**{edit.find}** goes to the search field on People & Organizations and Accounting, and on the Calendar's "
             "Events, Todos and Accounts; **{view.zoomIn}**, **{view.zoomOut}** and **{view.actualSize}** zoom a "
             "document's PDF."}),
    };
}

// Holds two subjects in one section, the bell and the tour, which is why the title names both and
// the second has its own heading.
std::vector<HelpBlock> notifications() {
    // A row leaves the list of notifications only when it is read, older than a month and past the
    // newest 200. A read row of 40 days at place 150 stays, at place 250 it goes, and an unread
    // one at place 250 stays. The newest 50 is what is shown, not what is kept. The stops of the
    // tour are named in their order and counted as six, so a new stop changes both the count and
    // the names.
    return {
        text("The bell beside the app's name collects due reminders, finished imports, documents that couldn't be read "
             "and custody problems, and counts the unread ones. It moves to the top bar when the sidebar is "
             "collapsed."),
        bullets({"Click a row to mark it read and open what it's about: its document, the Calendar for a reminder with "
                 "no document, the Import page for a finished import, or Settings > Chain of Custody for a custody "
                 "problem.",
                 "**Mark All as Read** clears the count. It shows the newest 50; read rows older than a month, past "
                 "the newest 200, are dropped.",
                 "Reminders show here whether or not the desktop's notifications are on; **Due date reminders** in "
                 "Settings > Email & Calendar (on unless you turn it off) adds the desktop notification as well."}),
        heading("The tour"),
        text(
            "A six-stop tour (the sidebar, Import, Documents, a document's tabs, Chat and Settings) runs each time the "
            "library opens until you finish or skip it: **Next**, **Back**, **Skip Tour**, **Done**. **Take the "
            "Tour** here or in the {edit.search} palette replays it."),
    };
}

// Describes what the phone can do first, then pairing, then the conditions for daily use. The name
// of the phone's app is the same written name, so prose() changes it along with that of the
// desktop app.
std::vector<HelpBlock> phones() {
    // Pairing is a sequence: the access has to be on and the library unlocked before a code can be
    // shown, and the code works once and for 5 minutes. A phone that scans at minute 6 needs **New
    // Code**. The entry in the desktop's autostart is mentioned here and in settings(), where it
    // explains why there is no switch for it.
    return {
        text("The Quorrel app on a phone or tablet reaches the library on this computer: it lists and opens your "
             "documents, sends scans into the library and asks questions of it."),
        heading("Pairing a phone"),
        steps({"Open **Settings > Phone & Tablet** and turn on **Let phones and tablets reach this computer**. While "
               "it is on, Quorrel opens when you log in (an entry in your desktop's autostart) and keeps this "
               "computer from sleeping while it is idle.",
               "With the library unlocked, click **Show Code** and scan the code with the Quorrel app. A code works "
               "once, for 5 minutes; **New Code** makes another.",
               "When the phone asks, check that it shows the same code as this computer, then click **Allow**."}),
        heading("Using it"),
        bullets(
            {"At home the phone finds this computer on the Wi-Fi. Away, both need Tailscale, signed in to the same "
             "account.",
             "Quorrel must be open here and the library unlocked: a locked library answers no phone.",
             "Scans arrive on the Import page as “Phone scan” PDFs and are read like any other document.",
             "Questions are answered by the AI models on this computer, one at a time.",
             "**Paired Phones** lists each phone with when it was last seen; **Remove** deletes its keys. **Reset…** "
             "makes new keys, and every phone pairs again."}),
    };
}

// Makes one page from its parts. The id, the icon and the title come in as three C strings in a
// row, so the compiler can't tell if two of them are swapped; the order is id, icon, title.
HelpSection section(const char* id, const char* icon, const char* title, std::vector<HelpBlock> blocks) {
    // Only the title goes through prose(), as it is shown and searched. The id and the icon stay
    // exactly as written, so a changed display name can't alter them. The blocks were passed by
    // value, and moving them saves a second copy of all their strings.
    return {QString::fromUtf8(id), QString::fromUtf8(icon), prose(title), std::move(blocks)};
}

// Runs each page function once and so fixes the keys and names they hold at that moment.
// helpSections() is the caller that keeps the result; calling this directly would build a second,
// separate list.
std::vector<HelpSection> buildSections() {
    // No Microsoft sign-in is configured in this build, so the mailbox paragraph has no phrase for it.
    const QString outlook;
    // The order of this list is the order of the pages, as visibleSections() goes through it from
    // the top and does not sort. The ids differ from each other but mix hyphens and capitals, such
    // as document-viewer and browserAgent, so they have to be matched by their exact spelling. The
    // icon can't serve as a key: both notebook pages use book. A page function that is not listed
    // here is not shown and not searched.
    return {
        section("home", "house", "Home", home()),
        section("upload", "square.and.arrow.down", "Importing Documents", upload()),
        section("documents", "doc.text", "Browsing Documents", documents()),
        section("document-viewer", "doc.richtext", "Viewing a Document", documentViewer()),
        section("chat", "bubble.left", "Chat", chat()),
        section("browserAgent", "macwindow", "The Browser", browserAgent()),
        section("triggers", "tray.and.arrow.down", "Fetch Statements", triggers()),
        section("notebooks", "book", "Research Notebooks", notebooks()),
        section("notebook-workspace", "book", "Notebook Workspace", notebookWorkspace()),
        section("calendar", "calendar", "Calendar", calendar()),
        section("accounting", "dollarsign", "Accounting", accounting()),
        section("entities", "point.3.connected.trianglepath.dotted", "People & Organizations", entities()),
        section("entityReview", "arrow.triangle.merge", "Possible Matches", entityReview()),
        section("duplicates", "square.on.square", "Duplicate Detection", duplicates()),
        section("emailIntake", "envelope", "Email Intake", emailIntake(outlook)),
        section("feedback", "text.bubble", "Feedback", feedback()),
        section("settings", "gearshape", "Settings", settings()),
        section("vault", "lock", "Security & Your Vault", vault()),
        section("shortcuts", "command", "Keyboard Shortcuts", shortcuts()),
        section("notifications", "bell", "Notifications and the Tour", notifications()),
        section("phones", "iphone", "Phone & Tablet", phones()),
    };
}

// Lower case under the user's locale, then folded: "Straße" and "STRASSE" meet, "é" stays apart from "e".
QString folded(const QString& text) {
    // QString and ICU both hold UTF-16, so the characters are taken over without a conversion. The
    // constructor copies them, which leaves the caller's string untouched by the changes below.
    // ICU counts in 32 bits, hence the cast of the length.
    icu::UnicodeString wide(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
    // Both calls change the string in place. Lowering follows the locale and leaves ß alone;
    // folding then turns it into ss, so "Straße" with 6 units becomes "strasse" with 7. Folding
    // also turns the Greek final sigma into the common one, so a typed part of a word still meets
    // the whole word. As the locale has a say, both sides of a comparison have to come through
    // here.
    wide.toLower(icu::Locale::getDefault()).foldCase();
    // The length is read from the result, since folding can make the text longer than the input.
    // It has to be passed along because ICU's buffer need not end in a zero. The new QString
    // copies the characters, so nothing refers to the local string after the return.
    return QString(reinterpret_cast<const QChar*>(wide.getBuffer()), wide.length());
}

} // namespace

// Joins what a reader sees of the section into one line for matches(). It is put together anew on
// each call and is neither lowered nor folded yet.
QString HelpSection::searchText() const {
    // Starts with the title, so a page is found by its name even if its text doesn't repeat it.
    // The id and the icon stay out: typing gearshape does not find Settings.
    QStringList parts{title};
    // Takes the strings of each kind of block alike, headings included. They have been through
    // prose(), so a search meets the display name and the keys as shown, and not "{file.new}". The
    // ** marks are still in them.
    for (const HelpBlock& block : blocks) parts << block.strings;
    // The space keeps the end of one string and the start of the next from forming a word that
    // isn't there: "Chat" and "Chat answers" give "Chat Chat answers", not "ChatChat answers".
    return parts.join(QLatin1Char(' '));
}

// Finds a section when each word of the query occurs somewhere in its text, in any order and in
// different blocks if need be. Words match as parts of longer ones: "PAIR phone" finds the phone
// page through "Pairing a phone", while "pair zebra" does not, as the second word is missing.
bool HelpSection::matches(const QString& query) const {
    // Only the space separates words, and runs of spaces count as one: "  pair   phone " gives two
    // words. A tab pasted into the query stays part of its word.
    const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // An empty query, or one of spaces only, matches each section, so clearing the search field
    // brings back the whole help. Returning here also saves joining and folding the text for
    // nothing.
    if (words.isEmpty()) return true;
    // Folded once before the loop, since the text of a section is long and the words are compared
    // with the same result.
    const QString haystack = folded(searchText());
    // Each word is folded by itself, the same way as the text, or "Straße" typed by the user would
    // not meet the folded "strasse". The first word that is missing decides the answer.
    for (const QString& word : words)
        if (!haystack.contains(folded(word))) return false;
    // Reached only when no word was missing.
    return true;
}

// The list is built at the first call, so the display name, the support address and the command
// keys have to be settled by then. A key changed later does not reach the help until the app
// starts again.
const std::vector<HelpSection>& helpSections() {
    // A local static is set up once, even when two threads arrive together. It is const, so no
    // caller can add or remove a section, which would leave the pointers from visibleSections()
    // dangling.
    static const std::vector<HelpSection> sections = buildSections();
    // Hands out the kept list itself, not a copy, so the address of a section is the same at each
    // call.
    return sections;
}

// Gives the sections that match, in the order of buildSections(), and an empty list when none
// does. The pointers refer to the list that helpSections() keeps, so they outlive the query and a
// caller must not delete them.
std::vector<const HelpSection*> visibleSections(const QString& query) {
    std::vector<const HelpSection*> shown;
    // The loop variable has to stay a reference: it makes &section the address of the kept
    // section. With a copy, the pointers would refer to a variable that is gone after each turn.
    for (const HelpSection& section : helpSections())
        if (section.matches(query)) shown.push_back(&section);
    return shown;
}

} // namespace qor
