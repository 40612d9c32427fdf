/*
 * Keeps the page, zoom and find state of one PDF pane and turns its commands into calls on the
 * document view. Zooming changes the view first, then sync() copies what the view reports back
 * into the fields, and write() signals a value that differs. A search folds the query and gathers
 * the matches the view hands back piece by piece. The counter searches numbers the searches, so
 * callbacks of a replaced or cleared one leave the state alone.
 */
#include "documentpage/PdfController.h"

#include "appearance/Announce.h"
#include "documentpage/PdfDocumentView.h"

#include <QApplication>
#include <QPointer>
#include <algorithm>

namespace qor {

namespace {

// Text folded for finding: case folded, accents dropped and every run of blanks one space,
// with the index in the original text of each folded character.
struct Folded {
    QString text;
    QList<int> origins;
};

// Letters whose stroke or dot is part of the letter, not an accent that decomposition removes.
QChar plainLetter(QChar c) {
    switch (c.unicode()) {
    case 0x00F8:
        return QLatin1Char('o'); // ø
    case 0x0111:
        return QLatin1Char('d'); // đ
    case 0x0127:
        return QLatin1Char('h'); // ħ
    case 0x0131:
        return QLatin1Char('i'); // ı
    case 0x0142:
        return QLatin1Char('l'); // ł
    default:
        return c;
    }
}

// Goes through the text one UTF-16 unit at a time. "Ä  b" becomes "a b" with the origins 0, 1 and
// 3: the accent is dropped and the second blank adds nothing.
Folded foldedWithOrigins(const QString& text) {
    Folded out;
    bool blank = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            if (!blank) {
                out.text.append(QLatin1Char(' '));
                out.origins.append(i);
            }
            blank = true;
            continue;
        }
        blank = false;
        for (const QChar part : QString(c).normalized(QString::NormalizationForm_KD)) {
            if (part.category() == QChar::Mark_NonSpacing) continue;
            for (const QChar f : QString(part).toCaseFolded()) {
                const QString plain = f == QChar(0x00DF) ? QStringLiteral("ss") : QString(plainLetter(f));
                out.text.append(plain);
                // A letter that unfolds into two, such as ß into ss, gives both the same origin.
                for (qsizetype k = 0; k < plain.size(); ++k) out.origins.append(i);
            }
        }
    }
    return out;
}

// Boxes on one line share most of their height.
bool sameLine(const QRectF& a, const QRectF& b) {
    const double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    return overlap > 0.5 * std::min(a.height(), b.height());
}

} // namespace

PdfController::PdfController(QObject* parent) : QObject(parent), beep([] { QApplication::beep(); }) {}

// The field is stored before the signal, so a slot of changed() reads the new value. Fields
// written in a row signal separately, and a slot may run between them.
template <class T>
void PdfController::write(T& field, const T& value) {
    if (field == value) return;
    field = value;
    emit changed();
}

void PdfController::setFocus(std::optional<Field> field) { write(focus_, field); }

void PdfController::setQuery(const QString& query) { write(query_, query); }

// With 12 pages, 99 goes to page 12 and 0 to page 1, both with a beep. page_ isn't set here: the
// view's pageChanged signal leads to sync().
void PdfController::goToPage(qint64 number) {
    if (!view_ || view_->pageCount() < 1) return;
    const qint64 count = view_->pageCount();
    qint64 target = 1;
    if (number > 1) {
        target = std::min(number, count);
        if (number > count) beep();
    } else if (number != 1) {
        beep();
    }
    view_->goToPage(int(target - 1));
}

double PdfController::steppedScale(double current, double delta) {
    return std::clamp(current + delta, minimumScale, maximumScale);
}

void PdfController::zoomBy(double delta) {
    if (!view_) return;
    const double scale = steppedScale(view_->scaleFactor(), delta);
    // Fitting goes off first; left on, the layout run by setScaleFactor() would put the fitted
    // scale back.
    view_->setAutoScales(false);
    view_->setScaleFactor(scale);
    sync();
}

void PdfController::zoomIn() { zoomBy(scaleStep); }

void PdfController::zoomOut() { zoomBy(-scaleStep); }

void PdfController::zoomToFit() {
    if (!view_) return;
    view_->setAutoScales(true);
    sync();
}

void PdfController::actualSize() {
    if (!view_) return;
    view_->setAutoScales(false);
    view_->setScaleFactor(1.0);
    sync();
}

void PdfController::sync() {
    if (!view_) return;
    // A PDF still being opened has not failed, and has no pages yet.
    write(failed_, view_->failure().has_value());
    write(failure_, view_->failure().value_or(QString()));
    write(pages_, view_->pageCount());
    // No page of another document stays in the page field.
    if (!view_->ready()) return write(page_, 1);
    // The view counts pages from 0. Until a document is ready, scale_ keeps its last value.
    write(page_, view_->currentPage() + 1);
    write(scale_, view_->scaleFactor());
}

void PdfController::search(std::function<void()> done) {
    const QString trimmed = query_.trimmed();
    if (trimmed.isEmpty() || !view_) {
        clearSearch();
        if (done) done();
        return;
    }
    // Raised before find(), which ends a search still running and calls its callback: that one
    // then sees another number and writes nothing.
    const quint64 number = ++searches;
    write(matches_, QList<PdfMatch>());
    write(match_, 0);
    view_->setHighlights({}, -1);
    // Set before find(), which ends at once when the view isn't ready; set afterwards, it would
    // stay true.
    write(searching_, true);
    QPointer<PdfController> self(this);
    view_->find(
        folded(trimmed),
        [self, number](QList<PdfMatch> found) {
            if (!self || number != self->searches) return;
            // The first matches scroll the view to the current one; later pieces just add
            // highlights, so the view doesn't move under the reader.
            const bool first = self->matches_.isEmpty();
            QList<PdfMatch> all = self->matches_;
            all.append(found);
            self->write(self->matches_, all);
            if (first)
                self->showMatch();
            else if (self->view_)
                self->view_->setHighlights(self->matches_, self->match_);
        },
        [self, number, trimmed, done = std::move(done)] {
            if (self && number == self->searches) {
                self->write(self->searching_, false);
                // A query edited meanwhile isn't marked as searched, so findNext() doesn't take
                // these matches for its own.
                if (self->query_.trimmed() == trimmed) self->write(self->searched_, self->query_);
                self->announceStatus();
            }
            if (done) done();
        });
}

void PdfController::findNext(std::function<void()> done) {
    if (query_ == searched_ && !matches_.isEmpty()) {
        step(1);
        if (done) done();
        return;
    }
    search(std::move(done));
}

void PdfController::step(int delta) {
    if (matches_.isEmpty()) return;
    const auto n = int(matches_.size());
    // Adding n keeps the index from going negative: with 3 matches, one step back from 0 is (-1 +
    // 3) % 3 = 2.
    write(match_, ((match_ + delta) % n + n) % n);
    showMatch();
    announceStatus();
}

void PdfController::clearSearch() {
    // Comes before stopFinding(), which runs the search's end callback at once; with the old
    // number that callback would store the query as searched and announce it.
    ++searches;
    if (view_) view_->stopFinding();
    write(searching_, false);
    write(matches_, QList<PdfMatch>());
    write(searched_, QString());
    write(match_, 0);
    if (view_) view_->setHighlights({}, -1);
}

void PdfController::showMatch() {
    if (!view_) return;
    const bool inRange = match_ < matches_.size();
    view_->setHighlights(matches_, inRange ? match_ : -1);
    if (inRange) view_->scrollToMatch(matches_.at(match_));
}

std::optional<QString> PdfController::matchStatus() const {
    if (searched_.isEmpty()) return std::nullopt;
    if (matches_.isEmpty()) return QStringLiteral("No matches");
    return QStringLiteral("%1 of %2").arg(match_ + 1).arg(matches_.size());
}

void PdfController::announceStatus() { announce(view_, matchStatus().value_or(QString())); }

QString PdfController::folded(const QString& text) { return foldedWithOrigins(text).text; }

// The needle must be folded already. In "Große" the needle "ss" is found at 3 of "grosse", and
// both characters go back to index 3, so the place is the box of ß alone.
QList<QList<QRectF>> PdfController::matchesIn(const QString& text, const std::vector<QRectF>& boxes,
                                              const QString& needle) {
    QList<QList<QRectF>> matches;
    if (needle.isEmpty()) return matches;
    const Folded hay = foldedWithOrigins(text);
    // Places don't overlap: "aa" is found twice in "aaaa", at 0 and 2.
    for (qsizetype at = hay.text.indexOf(needle); at >= 0; at = hay.text.indexOf(needle, at + needle.size())) {
        const int start = hay.origins.at(at);
        const int end = hay.origins.at(at + needle.size() - 1) + 1;
        QList<QRectF> lines;
        for (int i = start; i < end && std::size_t(i) < boxes.size(); ++i) {
            const QRectF& box = boxes[std::size_t(i)];
            if (box.isEmpty()) continue;
            if (!lines.isEmpty() && sameLine(lines.last(), box))
                lines.last() |= box;
            else
                lines.append(box);
        }
        // A place without a box can't be shown, so it isn't counted as a match either.
        if (!lines.isEmpty()) matches.append(lines);
    }
    return matches;
}

} // namespace qor

#include "moc_PdfController.cpp"
