/*
 * Stacks rows of a painted number disc and the caller's widget. Each addStep() call raises one
 * counter, which gives both the disc's number and count(), so steps are numbered from 1 in the
 * order they are added. The look is fixed at construction and handed to each disc.
 */
#include "controls/NumberedSteps.h"

#include "appearance/AccessibleHidden.h"
#include "appearance/AppStyle.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qor {
namespace {

// The step's number on its disc, drawn in the colours of the appearance in use.
class StepBadge : public QWidget {
public:
    StepBadge(NumberedSteps::Look look, int number, QWidget* parent) : QWidget(parent), look(look), number(number) {
        const int size = look == NumberedSteps::Look::muted ? 24 : 22;
        setFixedSize(size, size);
        // The painted digits are no text to a screen reader, so the muted disc needs a spoken
        // name.
        if (look == NumberedSteps::Look::muted)
            setAccessibleName(QStringLiteral("Step %1").arg(number));
        else
            hideFromAssistiveTechnology(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool muted = look == NumberedSteps::Look::muted;
        QColor fill = muted ? Theme::muted() : Theme::accent();
        // Only the accent disc is thinned to a tint; its number keeps the full accent colour and
        // so stands out.
        if (!muted) fill.setAlphaF(0.10);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
        painter.setPen(muted ? Theme::mutedForeground() : Theme::accent());
        painter.setFont(appFont(12, QFont::DemiBold));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(number));
    }

private:
    NumberedSteps::Look look;
    int number;
};

} // namespace

NumberedSteps::NumberedSteps(Look l, int spacing, QWidget* parent)
    : QWidget(parent), look(l), column(new QVBoxLayout(this)) {
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
}

void NumberedSteps::addStep(QWidget* words) {
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(new StepBadge(look, ++steps, this), 0, Qt::AlignTop);
    // The row has no parent widget until the column takes it below, so the words are given their
    // owner here.
    words->setParent(this);
    line->addWidget(words, 1);
    column->addLayout(line);
}

} // namespace qor

#include "moc_NumberedSteps.cpp"
