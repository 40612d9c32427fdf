#pragma once

#include "documentpage/DocumentFileDrag.h"
#include "documentpage/PdfController.h"
#include "documentpage/PdfReadLines.h"

#include <services/Perf.h>

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPdfDocument;

namespace qor {

// The pages of one PDF, one under the other, drawn by us so that find matches are highlighted
// and the file can be dragged out. Once the document's pages have been read it swaps in, after
// half a second, a searchable copy (the same PDF with an invisible layer of the read lines), so
// that words only the reading knows are found too; page and zoom stay. GUI thread only: the PDF is
// parsed on the compute pool, and until it is back the view shows no page.
class PdfDocumentView : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Source {
        QByteArray data;
        PdfReadLines read;
        std::optional<std::string> sha256; // key of the searchable copy in RecentPDFs
        int startPage = 0;                 // from 0, for a document shown anew
        QString navKey;                    // which document this is; another key is a switch
    };

    static constexpr int margin = 8;
    static constexpr int spacing = 8;
    static constexpr std::chrono::milliseconds copyPause{500};

    explicit PdfDocumentView(QWidget* parent = nullptr);
    ~PdfDocumentView() override;

    // Shows the source: the first time, after a switch of key, or when bytes or read lines
    // changed; otherwise only checks for the searchable copy.
    void showDocument(Source source);
    void setController(PdfController* controller);
    void setFile(std::optional<DragFile> file) { file_ = std::move(file); }

    // The open document; none before one is shown and when the bytes are not a PDF.
    QPdfDocument* document() const;
    // The shown bytes are being parsed.
    bool loading() const { return parsing; }
    int currentPage() const;
    const std::vector<int>& pageTurns() const { return turns; }
    void goToPage(int index);
    double scaleFactor() const { return scale_; }
    void setScaleFactor(double scale);
    bool autoScales() const { return autoScales_; }
    void setAutoScales(bool on);
    void setHighlights(QList<PdfMatch> matches, int current);
    void scrollToMatch(const PdfMatch& match);
    // Makes sure the searchable copy is shown, then runs finished.
    void makeSearchable(std::function<void()> finished);
    bool showsSearchableCopy() const { return copy == Copy::shown; }
    // A page's place in the viewport, in pixels, and a shape in the page's points placed there.
    QRectF pageRect(int page) const;
    QPolygonF toViewport(int page, const QPolygonF& points) const;
    // The page under a point of the viewport, else the nearest one, with the point in that page's
    // points; none without pages. And back from a page's points to the viewport.
    std::optional<std::pair<int, QPointF>> pagePoint(QPointF viewportPoint) const;
    QPointF viewportPoint(int page, QPointF pagePoint) const;

    // Outlines drawn over the pages: rectangles in page points, by page. Setting them replaces
    // those set before.
    struct Outlines {
        QColor color;
        std::map<int, std::vector<QRectF>> pages;
    };
    void setOutlines(Outlines outlines);
    const Outlines& outlines() const { return outlines_; }

signals:
    void pageChanged();
    void scaleChanged();
    // The first page of a newly shown document has been painted; the message counts its pages.
    void firstDrawn(const QString& message);
    void searchableShown();
    // A newly shown document has been parsed and laid out: its pages and sizes can be read.
    void documentLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class Copy { none, waiting, building, shown, dropped };
    struct Loaded;

    void load(const QByteArray& data, const char* reason, int target);
    void install(std::shared_ptr<Loaded> next, int target);
    void relayout();
    void updateCurrentPage();
    double pixelsPerPoint() const;
    const QImage& pageImage(int page, QSize size);
    int pageAt(QPoint viewportPoint) const;
    void startFirstDraw(const char* reason);
    void finishFirstDraw();
    void showSearchable();
    void buildCopy();
    void swapIn(std::shared_ptr<Loaded> copy, quint64 forLoad);
    void endCopy(Copy state);

    Source source;
    std::shared_ptr<Loaded> loaded;
    // Owner of the parses: only the newest one is answered.
    QObject* parser;
    bool parsing = false;
    bool shownOnce = false;
    std::vector<int> turns;
    quint64 loads = 0;
    QPointer<PdfController> controller;
    std::optional<DragFile> file_;
    double scale_ = 1.0;
    bool autoScales_ = true;
    std::vector<QRectF> pages; // document coordinates, pixels
    QSizeF documentSize;
    int current = 0;
    int pinned = -1; // the page gone to, until the person scrolls
    bool scrollingTo = false;
    QList<PdfMatch> highlights;
    Outlines outlines_;
    int currentMatch = -1;
    QHash<int, QImage> images;
    std::optional<QPoint> pressed;
    std::optional<Perf::State> firstDraw;
    Copy copy = Copy::none;
    QTimer copyTimer;
    std::optional<Perf::State> copyWait;
    std::vector<std::function<void()>> copyWaiters;
};

} // namespace qor
