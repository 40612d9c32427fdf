#pragma once

#include "appcore/ShellPage.h"

#include <QHash>
#include <QObject>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QFrame;

namespace qor {

struct TourStep {
    ShellPage page;
    QString title;
    QString text;
    std::optional<QString> emptyText;
    static const QList<TourStep>& all();
};

// Tells other code that a tour is on screen; set only on real changes.
class TourLive : public QObject {
    Q_OBJECT
public:
    static TourLive& shared();
    bool active() const { return isActive; }
    void setActive(bool active);
signals:
    void activeChanged(bool active);

private:
    bool isActive = false;
};

// Posted to replay the tour from its first step.
class TourReplay : public QObject {
    Q_OBJECT
public:
    static TourReplay& shared();
    void post() { emit replay(); }
signals:
    void replay();
};

// Where the tour card goes: beside the lit row, inside the window.
QPoint tourCardOffset(const std::optional<QRect>& lit, QSize window, int cardHeight);

// The dimming layer with its lit hole and the card with Skip Tour, Back and Next.
class TourOverlay : public QWidget {
    Q_OBJECT
public:
    TourOverlay(std::function<QHash<ShellPage, QRect>()> anchors, std::function<void(const TourStep&)> go,
                QWidget* parent);
    std::optional<int> step() const { return index; }
    void setStep(std::optional<int> step);
    void setHasDocument(bool has) { hasDocument = has; }
    QString bodyText(const TourStep& step) const;

signals:
    void stepChanged(std::optional<int> step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void place();
    void finish();
    std::optional<QRect> litRect() const;
    std::function<QHash<ShellPage, QRect>()> anchors;
    std::function<void(const TourStep&)> go;
    std::optional<int> index;
    bool hasDocument = false;
    QFrame* card;
    QLabel* counter;
    QLabel* title;
    QLabel* body;
    QPushButton* skip;
    QPushButton* back;
    QPushButton* next;
};

} // namespace qor
