#pragma once

// Two documents of a pair in linked PDF panes, side by side or, below 760 pixels of width, one above
// the other; each caption counts the lines its document has and the other lacks, and those lines
// are outlined on the pages. Either pane scrolled or zoomed takes the other to the same page, place
// and scale; Flip lays the flip view over both.

#include "duplicates/DuplicateDiff.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QWidget>
#include <memory>

class QBoxLayout;
class QLabel;

namespace qor {

class FlipView;
class ImportStore;
class PdfController;
class PdfDocumentView;
class PdfPane;
struct LibraryRow;

struct CompareSide {
    QString name;
    QByteArray pdf;
    DocumentLines only; // per page, the lines the other document lacks
};

struct ComparePair {
    CompareSide newSide;
    CompareSide existing;
    QString navKey;

    // Both documents' lines and files, the files through the shared cache; the store's errors pass on.
    static ComparePair load(ImportStore& store, const LibraryRow& newRow, const LibraryRow& existing);
};

// Keeps one view where the other is: same page, same point at the top left, same scale. A follow's
// own scrolling is not followed back.
class PDFLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void link(PdfDocumentView* left, PdfDocumentView* right);
    void unlink();
    void follow(PdfDocumentView* source, PdfDocumentView* target);
    bool linked() const { return !tokens.empty(); }

private:
    std::vector<QMetaObject::Connection> tokens;
    bool following = false;
};

// The outlines of one side's lines on its pages, replacing those of an earlier run.
void outlineDifferences(PdfDocumentView& view, const DocumentLines& only);

class ComparePanes : public QWidget {
    Q_OBJECT
public:
    static constexpr int stackBelow = 760;

    ComparePanes(ComparePair pair, PdfController* left, PdfController* right, QWidget* parent = nullptr);
    ~ComparePanes() override;
    void setFlip(bool on);

    bool stacked() const { return stacked_; }
    PdfPane* pane(bool isNew) const { return isNew ? leftPane : rightPane; }
    PDFLink* link() const { return link_; }
    FlipView* flipView() const { return flip; }
    QWidget* divider() const { return divider_; }
    QString caption(bool isNew) const;
    static QString countText(const CompareSide& side, bool isNew);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void connectPanes();

    ComparePair pair;
    PdfController* left;
    PdfController* right;
    QBoxLayout* row;
    PdfPane* leftPane;
    PdfPane* rightPane;
    QLabel* leftCount;
    QLabel* rightCount;
    QWidget* divider_;
    PDFLink* link_;
    FlipView* flip = nullptr;
    bool stacked_ = false;
    bool outliningLoads = false;
};

} // namespace qor
