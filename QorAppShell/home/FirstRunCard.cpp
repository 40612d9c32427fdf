/*
 * Lays out the card from top to bottom: heading, lead text, three numbered steps, then the dashed
 * zone with its two buttons, between two hairlines. Everything is built once in the constructor.
 * Each button runs the function handed in for it; the sample button is also kept in samples, so
 * the card's owner can reach it through samplesButton, for instance to disable it while samples
 * are being added.
 */
#include "home/FirstRunCard.h"

#include "appcore/AppInfo.h"
#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "controls/Hairline.h"
#include "controls/NumberedSteps.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/SymbolLabel.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {
namespace {

// A picture of a drop target: the window itself takes the files.
class DropZone : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Flat caps keep the dashes at their length: square ones would add 1 at each end, making
        // them 8 long with gaps of 2.
        QPen pen(Theme::strongBorder(), 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setDashPattern({3, 2}); // 6 long, 4 apart at a width of 2
        painter.setPen(pen);
        // A pen of width 2 reaches 1 to either side of its path, so the rectangle is drawn in by
        // 1; on the widget's very edge the outer half would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
};

// The widget comes back without a parent, so whoever calls this has to place it or delete it.
QWidget* step(const QString& title, const QString& detail) {
    auto* words = new QWidget;
    auto* text = new QVBoxLayout(words);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    auto* heading = new QLabel(title, words);
    heading->setFont(appLabelFont());
    text->addWidget(heading);
    auto* body = makeLabel(detail, "muted", words, true);
    body->setFont(appBodyFont());
    text->addWidget(body);
    return words;
}

} // namespace

// Both functions are called without a check at a click, and calling an empty std::function throws,
// so neither may be empty.
FirstRunCard::FirstRunCard(std::function<void()> upload, std::function<void()> addSamples, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("home.firstRun"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHairline(this));
    column->addSpacing(40);
    auto* heading = new QLabel(QStringLiteral("Let\u2019s file your first document."), this);
    heading->setFont(appFont(20, QFont::DemiBold));
    heading->setAccessibleDescription(QStringLiteral("heading"));
    column->addWidget(heading);
    column->addSpacing(8);
    auto* lead = makeLabel(QStringLiteral("Hand ") + appName() +
                               QStringLiteral(" one piece of paperwork and watch it do the rest \u2014 no typing, and "
                                              "nothing leaves this computer."),
                           "muted", this, true);
    lead->setFont(appBodyFont());
    column->addWidget(lead);
    column->addSpacing(28);
    const std::pair<QString, QString> steps[] = {
        {QStringLiteral("Drop in a PDF"),
         QStringLiteral("An invoice, receipt, or bank statement \u2014 anything on paper.")},
        {appName() + QStringLiteral(" reads and files it"),
         QStringLiteral("Named, dated, and searchable in Documents.")},
        {QStringLiteral("Ask about it"),
         QStringLiteral("Spending, due dates and details, answered from your own documents.")},
    };
    auto* numbered = new NumberedSteps(NumberedSteps::Look::muted, 16, this);
    // The order of the array is the order the steps are added in, so a new step goes where it
    // should be read.
    for (const auto& [title, detail] : steps) numbered->addStep(step(title, detail));
    column->addWidget(numbered);
    column->addSpacing(32);

    auto* zone = new DropZone(this);
    auto* inside = new QVBoxLayout(zone);
    inside->setContentsMargins(24, 32, 24, 32);
    inside->setSpacing(12);
    inside->addWidget(makeSymbolLabel(QStringLiteral("square.and.arrow.down"),
                                      fadedColor([] { return Theme::mutedForeground(); }, 0.5f), 28, zone),
                      0, Qt::AlignHCenter);
    auto* hint = makeLabel(QStringLiteral("Drag a PDF here, or"), "muted", zone);
    hint->setFont(appBodyFont());
    inside->addWidget(hint, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* import = makeButton(QStringLiteral("Import Documents\u2026"), ButtonVariant::primary, true, zone);
    import->setObjectName(QStringLiteral("home.import.documents"));
    // The lambda takes the function over, since the constructor's parameter is gone long before a
    // click.
    connect(import, &QPushButton::clicked, this, [upload = std::move(upload)] { upload(); });
    samples = makeButton(QStringLiteral("Add Sample Documents"), ButtonVariant::outline, true, zone);
    samples->setObjectName(QStringLiteral("library.samples"));
    samples->setToolTip(QStringLiteral("Six made-up bills and receipts, already read, to try the app with"));
    // addSamples is named apart from the field samples, which is the button.
    connect(samples, &QPushButton::clicked, this, [addSamples = std::move(addSamples)] { addSamples(); });
    // Equal stretches on both sides keep the two buttons centred at their own widths.
    buttons->addStretch(1);
    buttons->addWidget(import);
    buttons->addWidget(samples);
    buttons->addStretch(1);
    inside->addLayout(buttons);
    column->addWidget(zone);
    column->addSpacing(40);
    column->addWidget(makeHairline(this));
    // A tall window leaves the room below the card, not between its lines.
    column->addStretch(1);
}

} // namespace qor

#include "moc_FirstRunCard.cpp"
