/*
 * Shows a new document beside an existing one, with the lines that differ outlined on the pages
 * and counted in a caption above each pane. The texts, differences and file bytes are loaded from
 * the store first, and the panes then work from that pair alone. Each PDF is parsed in the
 * background, so outlines are tried at once and drawn again when a document has loaded. Scrolling
 * or zooming one view moves the other, with a guard that stops the two from answering each other.
 * Below a certain width the panes stack, and a flip view can be laid over both.
 */
#include "duplicates/ComparePanes.h"

#include "appearance/AppStyle.h"
#include "appearance/RetireWidget.h"
#include "controls/Pill.h"
#include "controls/ToneLabel.h"
#include "documentpage/PdfController.h"
#include "documentpage/PdfDocumentView.h"
#include "documentpage/PdfPane.h"
#include "documentpage/RecentPDFs.h"
#include "duplicates/DuplicateHighlights.h"
#include "duplicates/FlipView.h"

#include <services/Perf.h>
#include <store/documents/LibraryRow.h>

#include <theme/Theme.h>

#include <QBoxLayout>
#include <QPainter>
#include <QScrollBar>

namespace qor {
namespace {

// The colour is read from the theme at every paint, so a repaint is enough to pick up a changed
// theme.
class Caption : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::background()); }
};

class Divider : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::border()); }
};

} // namespace

ComparePair ComparePair::load(ImportStore& store, const LibraryRow& newRow, const LibraryRow& existing) {
    const auto state = Perf::begin(
        "dup.compareLoad", [a = newRow.id, b = existing.id] { return std::to_string(a) + " " + std::to_string(b); });
    // Ends the measurement when load is left, by an exception too. It refers to state, which must
    // therefore be declared first so that it is destroyed last.
    struct End {
        const Perf::State& state;
        ~End() { Perf::end("dup.compareLoad", state); }
    } end{state};
    const DocumentLines a = documentLines(store, newRow.id), b = documentLines(store, existing.id);
    const LineKeys ka = lineKeys(a), kb = lineKeys(b);
    ComparePair pair;
    // The two calls swap the key sets, so each side holds lines of its own document, grouped by
    // page. The two counts can differ.
    pair.newSide.only = differingLines(a, ka, kb);
    pair.existing.only = differingLines(b, kb, ka);
    const auto fileA = RecentPDFs::fileData(store, newRow.sha256);
    const auto fileB = RecentPDFs::fileData(store, existing.sha256);
    pair.newSide.name = QString::fromStdString(newRow.name);
    // This QByteArray constructor copies the bytes, so the pair doesn't depend on fileA staying
    // alive. The size is passed because a PDF may contain zero bytes.
    pair.newSide.pdf = QByteArray(fileA->data(), qsizetype(fileA->size()));
    pair.existing.name = QString::fromStdString(existing.name);
    pair.existing.pdf = QByteArray(fileB->data(), qsizetype(fileB->size()));
    // The key is built from the new document alone, so id 42 gives "cmp:42" whichever existing
    // document it is compared with.
    pair.navKey = QStringLiteral("cmp:%1").arg(newRow.id);
    return pair;
}

void PDFLink::link(PdfDocumentView* left, PdfDocumentView* right) {
    unlink();
    for (auto [view, other] : {std::pair{left, right}, std::pair{right, left}}) {
        // The weak pointers turn a late signal into a no-op once either view is gone.
        auto go = [this, view = QPointer(view), other = QPointer(other)] {
            if (view && other) follow(view, other);
        };
        tokens.push_back(connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, go));
        tokens.push_back(connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, go));
        tokens.push_back(connect(view, &PdfDocumentView::scaleChanged, this, go));
    }
}

// Only the connections made by link are cut. The list is emptied, so a further call does nothing.
void PDFLink::unlink() {
    for (const auto& token : tokens) disconnect(token);
    tokens.clear();
}

void PDFLink::follow(PdfDocumentView* source, PdfDocumentView* target) {
    // Moving the target fires its own scroll and scale signals, which lead back here with the
    // roles swapped. Without this check the views would keep correcting each other.
    if (following) return;
    if (target->pageCount() < 1 || source->pageCount() < 1) return;
    following = true;
    if (std::abs(target->scaleFactor() - source->scaleFactor()) > 0.001) {
        // The follower keeps the leader's scale rather than fitting its own width.
        target->setAutoScales(false);
        target->setScaleFactor(source->scaleFactor());
    }
    // Takes the place in the source's top left corner and asks where the target shows that same
    // place. Adding this offset to the scroll bars brings it to the target's corner: with the bar
    // at 300 and the place 40 pixels down, the bar goes to 340. The scale has to be matched first,
    // since the offset depends on it.
    if (const auto at = source->pagePoint(QPointF(0, 0))) {
        // The documents may differ in length. If the source shows page index 4 and the target has
        // three pages, the target stays on index 2.
        const int page = std::min(at->first, target->pageCount() - 1);
        const QPointF there = target->viewportPoint(page, at->second);
        // Offsets of up to one pixel are left alone, since scroll bars take whole numbers and
        // rounding could cause endless small shifts.
        if (std::abs(there.x()) > 1 || std::abs(there.y()) > 1) {
            target->horizontalScrollBar()->setValue(target->horizontalScrollBar()->value() +
                                                    int(std::lround(there.x())));
            target->verticalScrollBar()->setValue(target->verticalScrollBar()->value() + int(std::lround(there.y())));
        }
    }
    following = false;
}

void outlineDifferences(PdfDocumentView& view, const DocumentLines& only) {
    // A view that is still loading has no page sizes to work with. connectPanes arranges another
    // call for when the document is there.
    if (!view.ready()) return;
    Perf::interval(
        "dup.outline", [n = only.size()] { return std::to_string(n) + " pages"; },
        [&] {
            PdfDocumentView::Outlines outlines{DuplicateHighlights::color(), {}};
            for (int i = 0; i < int(only.size()) && i < view.pageCount(); ++i) {
                const QSizeF size = view.pageSize(i);
                for (const PageElement& line : only[std::size_t(i)]) {
                    // Lines without a usable box can't be outlined but still count in the caption,
                    // so the caption may name more lines than the page shows.
                    if (!line.box || line.box->size() != 4) continue;
                    const Box& b = *line.box;
                    if (b[0] >= b[2] || b[1] >= b[3]) continue;
                    // Boxes are left, top, right and bottom in thousandths of the page. On a page
                    // 600 wide, 100 to 600 becomes x 60 and width 300, and the margin of 2 on each
                    // side makes that x 58 and width 304.
                    const QRectF r(size.width() * double(b[0]) / 1000, size.height() * double(b[1]) / 1000,
                                   size.width() * double(b[2] - b[0]) / 1000,
                                   size.height() * double(b[3] - b[1]) / 1000);
                    outlines.pages[i].push_back(r.adjusted(-2, -2, 2, 2));
                }
            }
            view.setOutlines(std::move(outlines));
        });
}

ComparePanes::ComparePanes(ComparePair p, PdfController* l, PdfController* r, QWidget* parent)
    : QWidget(parent), pair(std::move(p)), left(l), right(r), link_(new PDFLink(this)) {
    setObjectName(QStringLiteral("compare.panes"));
    row = new QBoxLayout(QBoxLayout::LeftToRight, this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Besides returning the column, this sets the count label and pane members for its side. Both
    // columns must therefore be built before the documents are shown and connectPanes runs.
    auto column = [this](bool isNew) {
        const CompareSide& side = isNew ? pair.newSide : pair.existing;
        auto* box = new QWidget(this);
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        auto* caption = new Caption(box);
        auto* line = new QHBoxLayout(caption);
        line->setContentsMargins(12, 6, 12, 6);
        line->setSpacing(8);
        line->addWidget(makePill(isNew ? QStringLiteral("New") : QStringLiteral("Existing"),
                                 isNew ? PillStyle::warning : PillStyle::secondary, caption));
        auto* count = new ToneLabel(
            countText(side, isNew), appCaptionFont(), [] { return Theme::mutedForeground(); }, caption);
        count->setObjectName(isNew ? QStringLiteral("compare.newCount") : QStringLiteral("compare.existingCount"));
        line->addWidget(count);
        line->addStretch();
        (isNew ? leftCount : rightCount) = count;
        stack->addWidget(caption);
        auto* pane = new PdfPane(isNew ? left : right, box);
        pane->setName(side.name, true);
        stack->addWidget(pane, 1);
        (isNew ? leftPane : rightPane) = pane;
        return box;
    };
    row->addWidget(column(true), 1);
    divider_ = new Divider(this);
    divider_->setFixedWidth(1);
    row->addWidget(divider_);
    row->addWidget(column(false), 1);
    for (bool isNew : {true, false}) {
        const CompareSide& side = isNew ? pair.newSide : pair.existing;
        PdfDocumentView::Source source;
        source.data = side.pdf;
        source.navKey = pair.navKey;
        pane(isNew)->showDocument(std::move(source));
    }
    connectPanes();
}

// Child widgets are destroyed after this body, so the link is cut first and no scroll signal sent
// during teardown reaches it.
ComparePanes::~ComparePanes() { link_->unlink(); }

QString ComparePanes::countText(const CompareSide& side, bool isNew) {
    // Adds up the lines of all pages, so pages with 2, 0 and 3 differing lines give 5.
    qint64 n = 0;
    for (const auto& page : side.only) n += qint64(page.size());
    if (n == 0) return QStringLiteral("No lines differ");
    return linesDifferText(n) + QStringLiteral(" from the ") +
           (isNew ? QStringLiteral("existing") : QStringLiteral("new")) + QStringLiteral(" one");
}

QString ComparePanes::caption(bool isNew) const { return (isNew ? leftCount : rightCount)->text(); }

void ComparePanes::connectPanes() {
    outlineDifferences(*leftPane->view(), pair.newSide.only);
    outlineDifferences(*rightPane->view(), pair.existing.only);
    // A document is parsed off the GUI thread: its outlines follow once it is there.
    if (!outliningLoads) {
        outliningLoads = true;
        for (const bool isNew : {true, false})
            connect(pane(isNew)->view(), &PdfDocumentView::documentLoaded, this, [this, isNew] {
                outlineDifferences(*pane(isNew)->view(), isNew ? pair.newSide.only : pair.existing.only);
            });
    }
    link_->link(leftPane->view(), rightPane->view());
}

void ComparePanes::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool narrow = width() < stackBelow;
    // The flip view isn't part of the layout, so it has to be resized by hand, and before the
    // early return that most resizes take.
    if (flip) flip->setGeometry(rect());
    if (narrow == stacked_) return;
    stacked_ = narrow;
    row->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (narrow) {
        // A fixed width sets both minimum and maximum to 1. Both must be released when the
        // direction turns, or the divider would shrink to a single dot.
        divider_->setMinimumWidth(0);
        divider_->setMaximumWidth(QWIDGETSIZE_MAX);
        divider_->setFixedHeight(1);
    } else {
        divider_->setMinimumHeight(0);
        divider_->setMaximumHeight(QWIDGETSIZE_MAX);
        divider_->setFixedWidth(1);
    }
    connectPanes();
}

void ComparePanes::setFlip(bool on) {
    if (!on) {
        // The member is cleared before the widget is retired, so a resize or a new setFlip(true)
        // no longer sees the old one.
        retireWidget(std::exchange(flip, nullptr));
        return;
    }
    if (flip) return;
    // The controller counts pages from 1 and the flip view from 0, so page 3 becomes 2. The lower
    // bound keeps a page of 0 from becoming -1.
    flip = new FlipView(pair, std::max(0, left->page() - 1), this);
    // With the flip view as context, this connection ends when that widget is destroyed.
    connect(left, &PdfController::changed, flip, [this] { flip->setPage(std::max(0, left->page() - 1)); });
    flip->setGeometry(rect());
    flip->show();
    flip->raise();
}

} // namespace qor

#include "moc_ComparePanes.cpp"
