/*
 * Shows one transaction with its documents and a preview of the chosen one, and lets documents be
 * attached or detached. reload reads the candidate documents into loaded, settles chosenID and
 * passes on to readPreview, which fetches the file's bytes and leaves the drawing to showPreview.
 * linkMap is the sheet's working copy of the links: setLink changes it after the store has
 * accepted a write, then reads the list again. pdfID and pdfData belong together and say whose
 * bytes are held.
 */
#include "accounting/register/LedgerTransactionSheet.h"

#include "base/DocumentKind.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "controls/Hairline.h"
#include "accounting/ledgerkit/LedgerAlert.h"
#include "accounting/register/LedgerBrowseDocuments.h"
#include "accounting/ledgerkit/LedgerClassPicker.h"
#include "states/LoadedView.h"
#include "controls/Pill.h"
#include "appearance/QorButtonStyle.h"
#include "documentslist/RowStatus.h"
#include "appearance/SymbolLabel.h"
#include "appearance/Symbols.h"
#include "appearance/TextTone.h"
#include "accounting/register/TransactionPreview.h"
#include "accounting/register/TransactionRow.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/books/BookRecordStore.h>
#include <store/documents/LibraryRowStore.h>
#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace qor {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// The name stands in when the row has no issuer at all; an issuer that is present but empty is
// used as it is.
QString documentTitle(const LibraryRow& row) { return text(row.issuer.value_or(row.name)); }

// One listed document: a flat button whose label lets clicks through, ringed while chosen.
class DocumentRow : public QAbstractButton {
public:
    DocumentRow(const DocumentDetail& d, const QString& badgeText, PillStyle badgeStyle, bool selected, QWidget* parent)
        : QAbstractButton(parent), selected(selected) {
        setObjectName(QStringLiteral("matchingDocument"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleDescription(QStringLiteral("Shows it below"));
        const QString name = documentTitle(d.row);
        // paintEvent does not draw this text; what is seen on screen is titleLabel, cut to its
        // width.
        setText(name);
        setAccessibleName(selected ? name + QStringLiteral(", selected") : name);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(8);
        const bool receipt = d.row.type == DocumentKind::receipt;
        auto* icon = makeSymbolLabel(receipt ? QStringLiteral("receipt") : QStringLiteral("doc.text"),
                                     Theme::mutedForeground, 16, this);
        icon->setObjectName(receipt ? QStringLiteral("receiptSymbol") : QStringLiteral("documentSymbol"));
        row->addWidget(icon);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        titleLabel = new QLabel(this);
        titleLabel->setObjectName(QStringLiteral("documentTitle"));
        titleLabel->setFont(appLabelFont());
        setToolTip(name);
        titleLabel->setMinimumWidth(80);
        // A long title must not widen the row, so its own width is ignored and resizeEvent cuts it
        // to what the layout leaves.
        titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        full = name;
        lines->addWidget(titleLabel);
        const QString amount = amountText(d.row);
        auto* subtitle = new QLabel((amount.isEmpty() ? QStringLiteral("-") : amount) + QStringLiteral(" \u00B7 ") +
                                        documentDayText(d.row.date),
                                    this);
        subtitle->setObjectName(QStringLiteral("documentSubtitle"));
        subtitle->setFont(appCaptionFont());
        keepTextTone(subtitle, Theme::Color::mutedForeground);
        lines->addWidget(subtitle);
        row->addLayout(lines, 1);
        auto* badge = makePill(badgeText, badgeStyle, this);
        badge->setObjectName(QStringLiteral("documentBadge"));
        row->addWidget(badge);
        // Must follow the last child added, as findChildren sees just those that exist by now; a
        // child added later would not let clicks through to the button.
        for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // Cuts from full, so a row that grows wider shows more of the title again.
    void resizeEvent(QResizeEvent* event) override {
        QAbstractButton::resizeEvent(event);
        titleLabel->setText(titleLabel->fontMetrics().elidedText(full, Qt::ElideMiddle, titleLabel->width()));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half pixel inset centres a one pixel line inside the widget: at a width of 300 the
        // outline runs from 0.5 to 299.5 and is not clipped at the edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        if (selected) {
            QColor fill = Theme::accent();
            fill.setAlphaF(0.05f);
            p.fillPath(shape, fill);
            p.setPen(QPen(Theme::accent(), 1));
            p.drawPath(shape);
        }
        // Drawn after the selection and two pixels wide, so keyboard focus shows on a selected row
        // as well.
        if (hasFocus()) {
            p.setPen(QPen(Theme::accent(), 2));
            p.drawPath(shape);
        }
    }

private:
    bool selected;
    QLabel* titleLabel;
    QString full;
};

} // namespace

// linkMap is copied from txn, not from t, which has been moved from; txn must therefore be
// declared before linkMap.
LedgerTransactionSheet::LedgerTransactionSheet(LedgerTransaction t, QWidget* category, Open o, QWidget* parent)
    : QDialog(parent), txn(std::move(t)), openDocument(std::move(o)), linkMap(txn.links) {
    setObjectName(QStringLiteral("transactionSheet"));
    setWindowTitle(QStringLiteral("Transaction"));
    setFixedSize(720, 760);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader(category));
    column->addWidget(makeHairline(this));
    column->addWidget(makeDocumentsPane());
    column->addWidget(makeHairline(this));
    previewPane = new TransactionPreview(this);
    column->addWidget(previewPane, 1);
    // The preview's signals are answered with the document chosen at the time of the click, and do
    // nothing when none is chosen.
    connect(previewPane, &TransactionPreview::detachClicked, this, [this] {
        if (chosenID) detach(*chosenID);
    });
    connect(previewPane, &TransactionPreview::openClicked, this, [this] {
        if (chosenID && openDocument) openDocument(*chosenID);
    });
    fillHeader();
    // Nothing is chosen or loaded yet, so the pane starts with the hint about Browse All until the
    // first reload answers.
    showPreview();
    reload();
}

// The sheet deletes itself on closing, so the returned pointer must not be used after that.
// category may be null; otherwise the sheet takes it over.
LedgerTransactionSheet* LedgerTransactionSheet::present(LedgerTransaction txn, QWidget* category, Open open,
                                                        QWidget* parent) {
    auto* sheet =
        new LedgerTransactionSheet(std::move(txn), category, std::move(open), parent ? parent->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

QWidget* LedgerTransactionSheet::makeHeader(QWidget* category) {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("transactionHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 24, 24, 12);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    const QFont big = appFont(16, QFont::DemiBold);
    title = new QLabel(header);
    title->setObjectName(QStringLiteral("transactionTitle"));
    title->setFont(big);
    title->setWordWrap(true);
    // Caps a wrapped title at three lines: with a line spacing of 20 that is 62 pixels.
    title->setMaximumHeight(QFontMetrics(big).lineSpacing() * 3 + 2);
    amount = new QLabel(header);
    amount->setObjectName(QStringLiteral("transactionAmount"));
    amount->setFont(big);
    detail = new QLabel(header);
    detail->setObjectName(QStringLiteral("transactionDetail"));
    detail->setFont(appCaptionFont());
    keepTextTone(detail, Theme::Color::mutedForeground);
    for (QLabel* label : {title, amount, detail}) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Merchant texts come from outside the program; as plain text, one that contains tags is
        // shown letter for letter instead of being formatted.
        label->setTextFormat(Qt::PlainText);
        lines->addWidget(label);
    }
    row->addLayout(lines, 1);
    row->setAlignment(lines, Qt::AlignTop);
    if (category) {
        // The header becomes the owner of the caller's widget, which is then destroyed with the
        // sheet.
        category->setParent(header);
        row->addWidget(category, 0, Qt::AlignTop);
    }
    auto* classes = new LedgerClassPicker(txn, header);
    row->addWidget(classes, 0, Qt::AlignTop);
    classes->loadClasses();
    auto* close = new QPushButton(header);
    close->setObjectName(QStringLiteral("sheetClose"));
    close->setIcon(symbolIcon(QStringLiteral("xmark")));
    styleButton(close, ButtonVariant::ghost, true, true);
    close->setToolTip(QStringLiteral("Close (Esc)"));
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QWidget* LedgerTransactionSheet::makeDocumentsPane() {
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("documentsPane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(24, 12, 24, 12);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* icon = makeSymbolLabel(QStringLiteral("doc.text"), Theme::foreground, 16, pane);
    head->addWidget(icon);
    auto* heading = new QLabel(QStringLiteral("Matching Documents"), pane);
    heading->setFont(appLabelFont());
    heading->setAccessibleName(heading->text());
    head->addWidget(heading);
    head->addStretch();
    browseButton = makeButton(QStringLiteral("Browse All"), ButtonVariant::outline, true, pane);
    browseButton->setObjectName(QStringLiteral("browseAll"));
    browseButton->setIcon(symbolIcon(QStringLiteral("magnifyingglass")));
    browseButton->setToolTip(QStringLiteral("Attach any saved document to this transaction"));
    connect(browseButton, &QPushButton::clicked, this, &LedgerTransactionSheet::browse);
    head->addWidget(browseButton);
    column->addLayout(head);

    notice = new QWidget(pane);
    notice->setObjectName(QStringLiteral("detachNotice"));
    auto* line = new QHBoxLayout(notice);
    line->setContentsMargins(0, 0, 0, 0);
    noticeText = new QLabel(notice);
    noticeText->setFont(appBodyFont());
    line->addWidget(noticeText);
    auto* undo = makeButton(QStringLiteral("Undo"), ButtonVariant::outline, true, notice);
    undo->setObjectName(QStringLiteral("detachUndo"));
    connect(undo, &QPushButton::clicked, this, &LedgerTransactionSheet::undoDetach);
    line->addWidget(undo);
    line->addStretch();
    notice->hide();
    column->addWidget(notice);

    list = new LoadedView(
        QStringLiteral("Couldn\u2019t read the documents"), 3, [this] { reload(); }, {}, pane);
    list->setObjectName(QStringLiteral("matchingDocuments"));
    // Keeps the list from growing beyond its size hint, so spare height goes to the preview, which
    // is added with a stretch.
    list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    list->setLoading();
    column->addWidget(list);
    return pane;
}

void LedgerTransactionSheet::fillHeader() {
    title->setText(txn.merchant.empty() ? QStringLiteral("Transaction") : text(txn.merchant));
    title->setAccessibleName(title->text());
    amount->setText(TransactionRow::amountText(txn));
    detail->setText(TransactionRow::detailLine(txn));
}

// Refreshes the header alone. linkMap, the list and the chosen document stay as they are; the new
// document ids count from the next call of candidates() on.
void LedgerTransactionSheet::setTransaction(LedgerTransaction fresh) {
    txn = std::move(fresh);
    fillHeader();
}

// The source document comes first, then the linked ones: source 4 with links to 9 and 12 gives 4,
// 9, 12, which is also the order of the list. It reads linkMap and not txn.links, so changes made
// in this sheet count.
std::vector<std::int64_t> LedgerTransactionSheet::candidates() const {
    std::vector<std::int64_t> ids;
    if (txn.documentID) ids.push_back(*txn.documentID);
    for (std::int64_t id : linkedDocumentIDs(txn.documentID, txn.matchedDocument, linkMap)) ids.push_back(id);
    return ids;
}

// Points into loaded, so the result must not be kept past the next answer of reload. Null while
// nothing is loaded or when the id is not in the list.
const DocumentDetail* LedgerTransactionSheet::listed(std::int64_t id) const {
    if (!loaded) return nullptr;
    const auto found =
        std::find_if(loaded->begin(), loaded->end(), [id](const DocumentDetail& d) { return d.row.id == id; });
    return found == loaded->end() ? nullptr : &*found;
}

void LedgerTransactionSheet::reload() {
    // Tells readPreview that a chosen document missing from the list may still arrive.
    loadingDocuments = true;
    AppTasks::shared().library(
        &documentLoads,
        [ids = candidates()](ImportStore& store) {
            std::vector<DocumentDetail> details;
            // An id the store has no details for is left out, so loaded can be shorter than
            // candidates().
            for (std::int64_t id : ids)
                if (auto d = store.rows().documentDetail(id)) details.push_back(std::move(*d));
            return details;
        },
        [this](const Outcome<std::vector<DocumentDetail>>& outcome) {
            loadingDocuments = false;
            if (outcome.ok()) {
                loaded = outcome.value();
                fillDocuments();
            } else {
                loaded.reset();
                list->setFailed(userMessage(outcome.error()));
            }
            // The choice is kept while it is still a candidate. Otherwise the source takes its
            // place, then the first linked document, then none: if 9 was chosen and is detached,
            // leaving 4 as source and 12 linked, 4 is chosen. This goes by the ids, so it also
            // works after a failed read.
            const auto ids = candidates();
            if (!chosenID || std::find(ids.begin(), ids.end(), *chosenID) == ids.end()) {
                const auto linked = linkedDocumentIDs(txn.documentID, txn.matchedDocument, linkMap);
                chosenID = txn.documentID   ? txn.documentID
                           : linked.empty() ? std::nullopt
                                            : std::optional<std::int64_t>(linked.front());
            }
            readPreview();
            emit documentsShown();
        });
}

// The source is tested first, so a link entry for the same document does not change its word. A
// document without an attached entry counts as matched.
QString LedgerTransactionSheet::badge(std::int64_t id) const {
    if (txn.documentID == id) return QStringLiteral("Source");
    const auto link = linkMap.find(id);
    if (link != linkMap.end() && link->second == TransactionLink::attached) return QStringLiteral("Attached");
    return QStringLiteral("Matched");
}

// Needs loaded to hold a value. The rows are built anew from loaded, linkMap and chosenID, so it
// has to run after a change to one of them for the list to show it.
void LedgerTransactionSheet::fillDocuments() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (loaded->empty()) {
        auto* none = new QLabel(QStringLiteral("No matching documents found."), content);
        none->setObjectName(QStringLiteral("noMatchingDocuments"));
        none->setAlignment(Qt::AlignCenter);
        none->setFont(appBodyFont());
        keepThemedSheet(
            none, [] { return QStringLiteral("color: %1; padding: 8px 0;").arg(Theme::mutedForeground().name()); });
        column->addWidget(none);
    }
    for (const DocumentDetail& d : *loaded) {
        const QString word = badge(d.row.id);
        const PillStyle style = word == QStringLiteral("Source") ? PillStyle::secondary : PillStyle::success;
        auto* row = new DocumentRow(d, word, style, chosenID == d.row.id, content);
        // The id is copied, since d refers into loaded, which the next reload replaces.
        connect(row, &QAbstractButton::clicked, this, [this, id = d.row.id] { choose(id); });
        column->addWidget(row);
    }
    list->setContent(content);
}

void LedgerTransactionSheet::choose(std::optional<std::int64_t> id) {
    // Choosing the same document again neither rebuilds the rows nor reads the file a second time.
    if (chosenID == id) return;
    chosenID = id;
    if (loaded) fillDocuments();
    readPreview();
}

// Brings pdfID and pdfData in line with chosenID, reading the file just when its bytes are not
// held yet.
void LedgerTransactionSheet::readPreview() {
    if (!chosenID) {
        pdfID.reset();
        pdfData.reset();
        return showPreview();
    }
    const std::int64_t id = *chosenID;
    // Bytes already held are shown again without a read. A read that failed left pdfData empty, so
    // it does not stop here and is tried once more.
    if (pdfID == id && pdfData) return showPreview();
    const DocumentDetail* found = listed(id);
    // A document chosen by a link change is listed only by the reload that change started.
    if (!found && loadingDocuments) return showPreview();
    // With no reload under way the document will not turn up. Its id without bytes is the state
    // showPreview draws as unreadable.
    if (!found) {
        pdfID = id;
        pdfData.reset();
        return showPreview();
    }
    showPreview();
    AppTasks::shared().library(
        &previewReads,
        [sha = found->sha256](ImportStore& store) {
            const auto bytes = store.fileData(sha);
            // QByteArray makes its own copy, so the answer outlives bytes, which ends with this
            // work.
            return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        },
        [this, id](const Outcome<QByteArray>& outcome) {
            // Another document may have been chosen during the read. If 4 was asked for and 9 is
            // chosen now, the bytes of 4 are dropped rather than shown under 9.
            if (chosenID != id) return;
            pdfID = id;
            pdfData = outcome.ok() ? std::optional<QByteArray>(outcome.value()) : std::nullopt;
            showPreview();
        });
}

// Draws the present state and reads nothing: no choice gives a hint, a pdfID other than chosenID
// means loading, and a matching one gives the PDF or the unreadable notice. previewShown is
// emitted for the settled states, not for loading.
void LedgerTransactionSheet::showPreview() {
    if (!chosenID) {
        const bool any = loaded && !loaded->empty();
        previewPane->showHint(any ? QStringLiteral("Select a document above to preview")
                                  : QStringLiteral("Use Browse All to attach a receipt or bill."));
        return emit previewShown();
    }
    // The source is the document the transaction itself came from, not a link, so it offers no
    // detaching.
    const bool detachable = txn.documentID != chosenID;
    if (pdfID != chosenID) return previewPane->showLoading(detachable);
    if (!pdfData)
        previewPane->showUnreadable(detachable);
    else
        previewPane->showPdf(*pdfData, QStringLiteral("txn:%1").arg(*chosenID), detachable);
    emit previewShown();
}

// An empty link erases the entry for id. linkMap follows the store: on a failed write it stays
// unchanged, an alert is shown and after does not run.
void LedgerTransactionSheet::setLink(std::int64_t id, std::optional<TransactionLink> link,
                                     std::function<void()> after) {
    // Each write has its own owner, so a second change does not drop the first one's answer.
    auto* write = new QObject(this);
    AppTasks::shared().library(
        write,
        [id, key = txn.storageKey(), link](ImportStore& store) {
            store.bookRecords().setTransactionLink(id, key, link);
        },
        [this, write, id, link, after = std::move(after)](const Outcome<Done>& outcome) {
            write->deleteLater();
            if (!outcome.ok()) return presentLedgerAlert(this, userMessage(outcome.error()));
            if (link)
                linkMap[id] = *link;
            else
                linkMap.erase(id);
            // A document just attached becomes the chosen one. After other changes reload decides
            // whether the choice still stands.
            if (link == TransactionLink::attached) chosenID = id;
            // Has to come before readPreview: it sets loadingDocuments, without which a newly
            // attached document, not yet in the list, would be marked unreadable.
            reload();
            // The old list is drawn again with the new links, so the badges are right before the
            // reload answers.
            if (loaded) fillDocuments();
            readPreview();
            if (after) after();
        });
}

void LedgerTransactionSheet::detach(std::int64_t id) {
    // The earlier link and the title are noted before the write, because afterwards linkMap has
    // changed and the list may no longer hold the document.
    const auto found = linkMap.find(id);
    const std::optional<TransactionLink> prior =
        found == linkMap.end() ? std::nullopt : std::optional<TransactionLink>(found->second);
    const DocumentDetail* d = listed(id);
    const QString name = d ? documentTitle(d->row) : QStringLiteral("the document");
    std::optional<TransactionLink> next = TransactionLink::rejected;
    // A document attached by hand simply loses its link. If it is also the transaction's match it
    // is stored as rejected, since matchedDocument still names it: with match 12, detaching an
    // attached 9 erases its entry, while detaching 12 writes rejected.
    if (prior == TransactionLink::attached && txn.matchedDocument != id) next = std::nullopt;
    // Only a detach the store accepted is offered for undo and announced.
    setLink(id, next, [this, id, prior, name] {
        detached = Detached{id, prior, name};
        fillNotice();
        announce(this, QStringLiteral("Detached ") + name);
    });
}

void LedgerTransactionSheet::undoDetach() {
    if (!detached) return;
    // Taking the value out first makes a second click on Undo do nothing and lets fillNotice hide
    // the notice.
    const Detached last = *std::exchange(detached, std::nullopt);
    fillNotice();
    // An empty prior erases the rejected entry, so a match that had no entry before the detach has
    // none again.
    setLink(last.id, last.prior);
}

// The old words stay in noticeText while the notice is hidden, which is why detachNotice asks for
// its state first.
void LedgerTransactionSheet::fillNotice() {
    notice->setVisible(detached.has_value());
    if (detached) noticeText->setText(QStringLiteral("Detached %1.").arg(detached->name));
}

// isHidden tells whether the notice itself was hidden; isVisible would also be false while the
// sheet is not on screen.
QString LedgerTransactionSheet::detachNotice() const { return notice->isHidden() ? QString() : noticeText->text(); }

void LedgerTransactionSheet::browse() {
    if (browsePopup) browsePopup->deleteLater();
    LedgerTransaction shown = txn;
    // setLink updates linkMap but not txn.links, so the popup is given a copy that carries the
    // links as they are now.
    shown.links = linkMap;
    browsePopup = new LedgerBrowseDocuments(
        std::move(shown), [this](std::int64_t id) { setLink(id, TransactionLink::attached); }, this);
    browsePopup->setAttribute(Qt::WA_DeleteOnClose);
    // Puts the popup's left edge 520 pixels left of the button's right edge, and 4 pixels below
    // it. For a button 100 wide the offset is 100 - 520 = -420.
    const QPoint below = browseButton->mapToGlobal(QPoint(browseButton->width() - 520, browseButton->height() + 4));
    browsePopup->move(below);
    browsePopup->show();
    browsePopup->searchField()->setFocus();
}

} // namespace qor

#include "moc_LedgerTransactionSheet.cpp"
