#pragma once

// Reading back a printed report: how much of its first page is dark, rendered by poppler-utils.

#include <QImage>
#include <QProcess>
#include <QString>

namespace qor::test {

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
