#include "documentpage/PdfController.h"

#include "appearance/Announce.h"
#include "documentpage/PdfDocumentView.h"

#include <QApplication>
#include <QPdfDocument>
#include <QPdfSelection>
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

Folded folded(const QString& text) {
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
                for (qsizetype k = 0; k < plain.size(); ++k) out.origins.append(i);
            }
        }
    }
    return out;
}

// QtPdf measures a turned page's outlines from the top of the shown page but along the axes of
// the unturned page; this places them on the page as shown.
QPolygonF upright(const QPolygonF& outline, QSizeF shown, int turn) {
    if (turn == 0) return outline;
    const bool sideways = turn == 90 || turn == 270;
    const double width = sideways ? shown.height() : shown.width();
    const double height = sideways ? shown.width() : shown.height();
    QPolygonF out;
    for (const QPointF& q : outline) {
        const double x = q.x(), y = shown.height() - q.y(); // the page's own axes, y upwards
        if (turn == 90)
            out << QPointF(y, x);
        else if (turn == 180)
            out << QPointF(width - x, y);
        else
            out << QPointF(height - y, width - x);
    }
    return out;
}

} // namespace

PdfController::PdfController(QObject* parent) : QObject(parent), beep([] { QApplication::beep(); }) {}

template <class T>
void PdfController::write(T& field, const T& value) {
    if (field == value) return;
    field = value;
    emit changed();
}

void PdfController::setFocus(std::optional<Field> field) { write(focus_, field); }

void PdfController::setQuery(const QString& query) { write(query_, query); }

void PdfController::goToPage(qint64 number) {
    if (!view_ || !view_->document() || view_->document()->pageCount() < 1) return;
    const qint64 count = view_->document()->pageCount();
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
    QPdfDocument* document = view_->document();
    // A PDF still being parsed has not failed, and has no pages yet.
    write(failed_, document == nullptr && !view_->loading());
    if (!document) {
        if (view_->loading()) write(pages_, 0);
        return;
    }
    write(pages_, document->pageCount());
    write(page_, view_->currentPage() + 1);
    write(scale_, view_->scaleFactor());
}

void PdfController::search(std::function<void()> done) {
    const QString trimmed = query_.trimmed();
    if (trimmed.isEmpty()) {
        clearSearch();
        if (done) done();
        return;
    }
    write(searching_, true);
    auto finish = [this, trimmed, done = std::move(done)] {
        write(searching_, false);
        if (view_ && view_->document() && query_.trimmed() == trimmed) {
            write(matches_, find(*view_->document(), trimmed, view_->pageTurns()));
            write(searched_, query_);
            write(match_, 0);
            showMatch();
            announceStatus();
        }
        if (done) done();
    };
    if (!makeSearchable) return finish();
    QPointer<PdfController> self(this);
    makeSearchable([self, finish = std::move(finish)]() mutable {
        if (self) finish();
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
    write(match_, ((match_ + delta) % n + n) % n);
    showMatch();
    announceStatus();
}

void PdfController::clearSearch() {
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

QList<PdfMatch> PdfController::find(QPdfDocument& document, const QString& text, const std::vector<int>& turns) {
    const QString needle = folded(text).text;
    QList<PdfMatch> matches;
    if (needle.isEmpty()) return matches;
    for (int page = 0; page < document.pageCount(); ++page) {
        const Folded hay = folded(document.getAllText(page).text());
        for (qsizetype at = hay.text.indexOf(needle); at >= 0; at = hay.text.indexOf(needle, at + needle.size())) {
            const int start = hay.origins.at(at);
            const int end = hay.origins.at(at + needle.size() - 1) + 1;
            QList<QPolygonF> bounds = document.getSelectionAtIndex(page, start, end - start).bounds();
            const int turn = std::size_t(page) < turns.size() ? turns[std::size_t(page)] : 0;
            for (QPolygonF& outline : bounds) outline = upright(outline, document.pagePointSize(page), turn);
            matches.append({page, bounds});
        }
    }
    return matches;
}

} // namespace qor
