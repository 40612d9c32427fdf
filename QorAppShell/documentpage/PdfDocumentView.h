#pragma once

#include "documentpage/DocumentFileDrag.h"
#include "documentpage/PdfController.h"
#include "documentpage/PdfPageLayout.h"
#include "documentpage/PdfReadLines.h"

#include <services/Perf.h>

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {

class PageViewer;
struct ViewAnswer;

// A page's text for finding: each UTF-16 unit with its character's box in thousandths of the page as
// shown (empty where it has none).
struct PdfPageText {
    QString text;
    std::vector<QRectF> boxes;
};

// The pages of one PDF, one under the other, drawn by us so that find matches are highlighted and
// the file can be dragged out. The document's bytes are read by a page service of its own (the
// PageViewer): it measures the pages in pieces, as they come into view, and draws each page shown
// at the size it is shown; until a page's picture comes it is blank. Words are found in the text
// the service reads, and on pages the reading has read, in the read lines. GUI thread only.
class PdfDocumentView : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Source {
        QByteArray data;
        PdfReadLines read;
        std::optional<std::string> sha256;
        int startPage = 0; // from 0, for a document shown anew
        QString navKey;    // which document this is; another key is a switch
    };

    static constexpr int margin = 8;
    static constexpr int spacing = 8;
    // Pages measured by one request, and pages whose texts one find step asks for.
    static constexpr int sizesPiece = 256;
    static constexpr int textsPiece = 8;
    // Page pictures kept, nearest the page shown first, and the pictures asked for at once.
    static constexpr std::size_t keptPictureBytes = std::size_t(160) << 20;
    static constexpr std::size_t picturesInFlight = 3;
    // What a page says whose operators, fonts or images declare more than drawing it may cost.
    static const QString tooLargePageText;

    explicit PdfDocumentView(QWidget* parent = nullptr);
    ~PdfDocumentView() override;

    // Shows the source: the first time, after a switch of key, or when bytes or read lines
    // changed.
    void showDocument(Source source);
    void setController(PdfController* controller);
    void setFile(std::optional<DragFile> file) { file_ = std::move(file); }
    const Source& shown() const { return source; }
    PageViewer& viewer() const { return *viewer_; }

    // The document's first pages have been measured: it has pages, and their places.
    bool ready() const { return state == State::shown; }
    // The shown bytes are being opened.
    bool loading() const { return state == State::loading; }
    // Why the document can't be shown; none while it can or is being opened.
    const std::optional<QString>& failure() const { return failure_; }
    int pageCount() const { return ready() ? layout.pageCount() : 0; }
    // A page's size in points as shown, once measured; until then the size assumed for it.
    QSizeF pageSize(int page) const { return layout.size(page); }
    // Why a page can't be drawn, when it can't.
    std::optional<QString> pageFailure(int page) const;
    // Whether a page's picture is shown at the size the page has now.
    bool pageDrawn(int page) const;
    int currentPage() const;
    void goToPage(int index);
    double scaleFactor() const { return scale_; }
    void setScaleFactor(double scale);
    bool autoScales() const { return autoScales_; }
    void setAutoScales(bool on);
    void setHighlights(QList<PdfMatch> matches, int current);
    void scrollToMatch(const PdfMatch& match);
    // Finds the folded text page after page: each page's matches go to found as they come, and
    // done runs at the end, or when a later find, another document or stopFinding ends it first.
    void find(const QString& folded, std::function<void(QList<PdfMatch>)> found, std::function<void()> done);
    void stopFinding();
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
    // A newly shown document has been opened and its first pages measured, or it failed.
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
    enum class State { empty, loading, shown, failed };
    struct Picture {
        QImage image;
        QSize size; // the size it was asked for
    };
    struct Finding;

    void forget();
    void load(const char* reason, int target);
    void opened(quint64 number, int target, const ViewAnswer& answer);
    void fail(const QString& why);
    void measure(int page);
    void measured(int first, const std::vector<QSizeF>& sizes);
    void relayout();
    void updateCurrentPage();
    double pixelsPerPoint() const;
    PdfPageLayout::Metrics metrics() const;
    double columnWidth() const;
    std::pair<int, int> visiblePages() const;
    QSize pictureSize(int page) const;
    void askPicture(int page, QSize size);
    void keepPictures();
    int pageAt(QPoint viewportPoint) const;
    void startFirstDraw(const char* reason);
    void finishFirstDraw();
    void findStep(std::shared_ptr<Finding> finding);
    void matchPiece(std::shared_ptr<Finding> finding, int first, std::vector<std::optional<PdfPageText>> texts);

    Source source;
    PageViewer* viewer_;
    State state = State::empty;
    std::optional<QString> failure_;
    PdfPageLayout layout;
    std::set<int> measuring; // pieces of sizes asked for or answered
    quint64 loads = 0;
    bool shownOnce = false;
    QPointer<PdfController> controller;
    std::optional<DragFile> file_;
    double scale_ = 1.0;
    bool autoScales_ = true;
    int current = 0;
    int pinned = -1; // the page gone to, until the person scrolls
    bool scrollingTo = false;
    QList<PdfMatch> highlights;
    Outlines outlines_;
    int currentMatch = -1;
    std::map<int, Picture> pictures;
    std::map<int, QSize> drawing; // pages whose pictures are on their way, at the size asked
    std::map<int, QString> pageFailures;
    std::optional<QPoint> pressed;
    std::optional<Perf::State> firstDraw;
    std::shared_ptr<Finding> finding;
};

} // namespace qor
