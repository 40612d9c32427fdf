#pragma once

// Printing a report as a person would, and reading it back: the PDF a print button makes offscreen,
// and how much of its first page is dark, rendered by poppler-utils.

#include "helpers/PaperReport.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QString>

namespace qor::test {

// Presses the button with QOR_PRINT_TO naming the folder and waits for its pages: the path of the
// PDF it made, or empty when it made none.
inline QString printedPdf(PrintReportButton* button, const QString& folder, const QString& title) {
    QSignalSpy printed(button, &PrintReportButton::printed);
    qputenv("QOR_PRINT_TO", folder.toUtf8());
    button->click();
    qunsetenv("QOR_PRINT_TO");
    if (printed.isEmpty() && !printed.wait(20000)) return {};
    if (!printed[0][0].toBool()) return {};
    return QDir(folder).filePath(title + QStringLiteral(".pdf"));
}

// The share of the first page's pixels that are dark; 1 when the page can't be rendered.
inline double darkShare(const QString& pdf, const QString& stem) {
    QProcess run;
    run.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("36"), QStringLiteral("-f"),
                                           QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                           QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, stem});
    if (!run.waitForFinished(20000)) return 1;
    const QImage page(stem + QStringLiteral(".png"));
    if (page.isNull()) return 1;
    qint64 dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 96) ++dark;
    return static_cast<double>(dark) / (page.width() * page.height());
}

} // namespace qor::test
