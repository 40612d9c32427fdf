#pragma once

// The feedback over the library window while files are dragged over it: the page behind dimmed,
// a dashed accent frame just inside the edges and "Drop files to import" in the middle. It takes
// no clicks and no drops itself; the window beneath is the drop target, which imports the files.

#include <QList>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace qor {

class DropOverlay : public QWidget {
    Q_OBJECT
public:
    struct Target {
        // Whether files can be imported now (a library is open).
        std::function<bool()> ready;
        // Imports the dropped files.
        std::function<void(const QList<QUrl>&)> drop;
    };
    static const QString text;
    static constexpr int inset = 8;

    // Makes host the drop target and lays the overlay over it while files are dragged over it.
    DropOverlay(QWidget* host, Target target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* host;
    Target target;
};

} // namespace qor
