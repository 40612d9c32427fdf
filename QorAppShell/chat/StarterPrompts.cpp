#include "chat/StarterPrompts.h"

#include "appearance/AppStyle.h"
#include "chat/ChatModel.h"
#include "appearance/SymbolLabel.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

const StarterPrompts::Prompt StarterPrompts::prompts[3] = {
    {"dollarsign", "Spending this year", "How much did I spend this year?"},
    {"calendar", "Last month", "How much did I spend last month?"},
    {"doc.text", "Receipts this year", "How many receipts do I have from this year?"},
};

namespace {

QPushButton* card(const StarterPrompts::Prompt& prompt, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("ask.starter"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(100);
    button->setAccessibleName(QString::fromUtf8(prompt.label));
    button->setAccessibleDescription(QString::fromUtf8(prompt.question));
    button->setStyleSheet(
        // The shared button rule's minimum height would otherwise stand in for the card's own.
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px; text-align: left; "
                       "padding: 0; min-height: 98px; max-height: 98px; }"
                       "QPushButton:hover, QPushButton:focus { border-color: %3; }")
            .arg(Theme::background().name(), Theme::border().name(), Theme::accent().name()));
    auto* layout = new QVBoxLayout(button);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(4);
    layout->addWidget(makeSymbolLabel(
        QString::fromUtf8(prompt.icon), [] { return Theme::mutedForeground(); }, 14, button));
    auto* title = new QLabel(QString::fromUtf8(prompt.label), button);
    title->setFont(appFont(12, QFont::Medium));
    title->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(Theme::foreground().name()));
    auto* question = new QLabel(QString::fromUtf8(prompt.question), button);
    question->setFont(appCaptionFont());
    question->setWordWrap(true);
    question->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(Theme::mutedForeground().name()));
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
    auto* tile = new QLabel(this);
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(symbolPixmap(QStringLiteral("magnifyingglass"), Theme::background(), 18, devicePixelRatioF()));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(Theme::accent().name()));
    layout->addWidget(tile, 0, Qt::AlignHCenter);
    line = new QLabel(this);
    line->setFont(appBodyFont());
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::mutedForeground().name()));
    layout->addWidget(line);
    auto* grid = new QWidget(this);
    grid->setFixedWidth(448);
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
    layout->addWidget(grid, 0, Qt::AlignHCenter);
    connect(model, &ChatModel::searchesDocumentsChanged, this, [this] { line->setText(header()); });
    line->setText(header());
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
