#pragma once

#include <QList>
#include <QObject>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qor {

class PdfDocumentView;

// One place of the find text in the document: its page (from 0) and its outline in page points.
struct PdfMatch {
    int page = 0;
    QList<QPolygonF> bounds;
    friend bool operator==(const PdfMatch&, const PdfMatch&) = default;
};

// The observable state of one PDF pane: page, zoom, find and which field has the keyboard. The
// owner keeps it across documents; the document view links itself to it, and the pane, its
// find bar and page field, the toolbar and the menu commands read and change it. Every field
// notifies through changed() only when a write changes its value. GUI thread only.
class PdfController : public QObject {
    Q_OBJECT
public:
    enum class Field { page, find };

    static constexpr double minimumScale = 0.5;
    static constexpr double maximumScale = 3.0;
    static constexpr double scaleStep = 0.25;

    explicit PdfController(QObject* parent = nullptr);

    int page() const { return page_; }
    int pages() const { return pages_; }
    double scale() const { return scale_; }
    bool failed() const { return failed_; }
    // Why the document can't be shown, in a sentence; empty unless it failed.
    const QString& failure() const { return failure_; }
    std::optional<Field> focus() const { return focus_; }
    void setFocus(std::optional<Field> field);
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    const QString& searched() const { return searched_; }
    const QList<PdfMatch>& matches() const { return matches_; }
    int match() const { return match_; }
    bool searching() const { return searching_; }

    // The view this controller drives; not observed.
    PdfDocumentView* view() const { return view_; }
    void setView(PdfDocumentView* view) { view_ = view; }
    // Sounds when a page number is clamped; tests listen in.
    std::function<void()> beep;

    // Page numbers count from 1; out of range they are clamped, with a beep.
    void goToPage(qint64 number);
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    void actualSize();
    // Reads the view back into failed, pages, page and scale.
    void sync();

    // Finds the trimmed query, case- and diacritic-insensitively, in the view's pages one after
    // another: matches show as they are found; done runs when the search has ended, whether it
    // ran to the end or was dropped.
    void search(std::function<void()> done = {});
    void findNext(std::function<void()> done = {});
    void step(int delta);
    void clearSearch();
    void showMatch();
    // Nothing before a search; "No matches", or "3 of 12".
    std::optional<QString> matchStatus() const;

    // The scale one zoom step from current, within the limits.
    static double steppedScale(double current, double delta);
    // Text folded for finding: case folded, accents dropped and every run of blanks one space.
    static QString folded(const QString& text);
    // Every place of the folded needle in a page's text, given a box for each of its UTF-16 units:
    // each place as the union of its characters' boxes on each line it spans.
    static QList<QList<QRectF>> matchesIn(const QString& text, const std::vector<QRectF>& boxes, const QString& needle);

signals:
    void changed();

private:
    template <class T>
    void write(T& field, const T& value);
    void zoomBy(double delta);
    void announceStatus();

    int page_ = 1;
    int pages_ = 0;
    double scale_ = 1.0;
    bool failed_ = false;
    QString failure_;
    std::optional<Field> focus_;
    QString query_;
    QString searched_;
    QList<PdfMatch> matches_;
    int match_ = 0;
    bool searching_ = false;
    PdfDocumentView* view_ = nullptr; // the view unlinks itself when it goes
    quint64 searches = 0;
};

} // namespace qor
