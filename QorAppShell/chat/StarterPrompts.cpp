#include "chat/StarterPrompts.h"

#include "appearance/AppStyle.h"
#include "chat/ChatModel.h"
#include "appearance/SymbolLabel.h"
#include "appearance/ToneFill.h"
#include "theme/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

const StarterPrompts::Prompt StarterPrompts::prompts[3] = {
    {"dollarsign", "Spending this year", "How much did I spend this year?"},
    {"calendar", "Last month", "How much did I spend last month?"},
    {"doc.text", "Receipts this year", "How many receipts do I have from this year?"},
};

namespace {

// A card drawn in the theme's colours at each paint, so that a switch of appearance reaches it
// whenever it was made.
class StarterCard : public QPushButton {
public:
    explicit StarterCard(QWidget* parent) : QPushButton(parent) {
        setAttribute(Qt::WA_Hover);
        // The shared button rule's minimum height would otherwise stand in for the card's own.
        setStyleSheet(QStringLiteral("QPushButton { padding: 0; min-height: 98px; max-height: 98px; }"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(underMouse() || hasFocus() ? Theme::accent() : Theme::border(), 1));
        painter.setBrush(Theme::background());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

QPushButton* card(const StarterPrompts::Prompt& prompt, QWidget* parent) {
    auto* button = new StarterCard(parent);
    button->setObjectName(QStringLiteral("ask.starter"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(100);
    button->setAccessibleName(QString::fromUtf8(prompt.label));
    button->setAccessibleDescription(QString::fromUtf8(prompt.question));
    auto* layout = new QVBoxLayout(button);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(4);
    layout->addWidget(makeSymbolLabel(
        QString::fromUtf8(prompt.icon), [] { return Theme::mutedForeground(); }, 14, button));
    auto* title = new QLabel(QString::fromUtf8(prompt.label), button);
    title->setObjectName(QStringLiteral("ask.starterTitle"));
    title->setFont(appFont(12, QFont::Medium));
    auto* question = new QLabel(QString::fromUtf8(prompt.question), button);
    question->setObjectName(QStringLiteral("ask.starterQuestion"));
    question->setFont(appCaptionFont());
    question->setWordWrap(true);
    for (QLabel* label : {title, question}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(title);
    layout->addWidget(question);
    layout->addStretch(1);
    return button;
}

} // namespace

StarterPrompts::StarterPrompts(ChatModel* m, QWidget* parent) : QWidget(parent), model(m) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 48, 0, 0);
    layout->setSpacing(16);
    auto* tile = new ToneFill([] { return Theme::accent(); }, 12, this);
    tile->setFixedSize(40, 40);
    auto* centred = new QVBoxLayout(tile);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(makeSymbolLabel(
                           QStringLiteral("magnifyingglass"), [] { return Theme::background(); }, 18, tile),
                       0, Qt::AlignCenter);
    layout->addWidget(tile, 0, Qt::AlignHCenter);
    line = new QLabel(this);
    line->setFont(appBodyFont());
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    layout->addWidget(line);
    // At most 448 wide, and narrower with the column: two columns of cards still fit beside the
    // conversation list in a 720 px window.
    auto* grid = new QWidget(this);
    grid->setMaximumWidth(448);
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(10);
    for (int i = 0; i < 3; ++i) {
        QPushButton* button = card(prompts[i], grid);
        connect(button, &QPushButton::clicked, this, [this, i] { choose(prompts[i]); });
        cells->addWidget(button, i / 2, i % 2);
    }
    cells->setColumnStretch(0, 1);
    cells->setColumnStretch(1, 1);
    // Centred by the room on its sides, which take only what the grid leaves: aligned, it would
    // keep the width of its cards' least size.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(grid, 1000);
    row->addStretch(1);
    layout->addLayout(row);
    connect(model, &ChatModel::searchesDocumentsChanged, this, [this] { line->setText(header()); });
    line->setText(header());
    restyle();
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, &StarterPrompts::restyle);
}

// The texts' colours are set again at each switch of appearance, whenever the prompts were made:
// the window's sheet gives every text the foreground colour, over a palette of their own.
void StarterPrompts::restyle() {
    const QString muted = QStringLiteral("color: %1;").arg(Theme::mutedForeground().name());
    line->setStyleSheet(muted);
    for (QLabel* title : findChildren<QLabel*>(QStringLiteral("ask.starterTitle")))
        title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::foreground().name()));
    for (QLabel* question : findChildren<QLabel*>(QStringLiteral("ask.starterQuestion")))
        question->setStyleSheet(muted);
}

QString StarterPrompts::header() const {
    if (model->sources || model->searchesDocuments())
        return QStringLiteral("Ask a question about your documents, or start with one of these.");
    return QStringLiteral("Ask anything, or start with one of these to search your documents.");
}

void StarterPrompts::choose(const Prompt& prompt) {
    model->setSearchesDocuments(true);
    model->setDraft(QString::fromUtf8(prompt.question));
}

} // namespace qor

#include "moc_StarterPrompts.cpp"
