#include "people/EntityProfileView.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "controls/EntityPalette.h"
#include "controls/PageBody.h"
#include "controls/ToneLabel.h"
#include "people/EntityActions.h"
#include "people/EntityReviewRow.h"

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

EntityProfileView::EntityProfileView(Fields fields, QWidget* parent) : QWidget(parent), fields_(std::move(fields)) {
    setObjectName(QStringLiteral("entityProfile"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new PageBody(1024, 16, true, this);
    outer->addWidget(page);
    back_ = makeButton(fields_.backTitle.value_or(QStringLiteral("Back")), ButtonVariant::ghost, true, page);
    back_->setObjectName(QStringLiteral("entityProfile.back"));
    setButtonSymbol(back_, QStringLiteral("chevron.left"));
    connect(back_, &QPushButton::clicked, this, [this] {
        if (fields_.back) fields_.back();
    });
    auto* top = new QHBoxLayout;
    top->addWidget(back_);
    top->addStretch();
    auto* topRow = new QWidget(page);
    topRow->setLayout(top);
    top->setContentsMargins(0, 0, 0, 0);
    page->addSection(topRow);

    const EntityItem& entity = fields_.entity;
    auto* heading = new QWidget(page);
    auto* line = new QHBoxLayout(heading);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* title = new ToneLabel(
        QString::fromStdString(entity.name), appTitleFont(), [] { return Theme::foreground(); }, heading);
    title->setObjectName(QStringLiteral("entityProfile.name"));
    line->addWidget(title);
    line->addWidget(new EntityKindBadge(entity.kind, 11, 6, heading));
    line->addStretch();
    if (EntityActions::offered(entity)) {
        actions_ = new EntityActions(entity, fields_.host, fields_.changed, fields_.back, heading);
        line->addWidget(actions_);
    }
    page->addSection(heading);
    page->addSection(new ToneLabel(
        entity.statementOnly ? QStringLiteral("Seen only on statements")
                             : inflectedCount(qint64(entity.documents.size()), QStringLiteral("document")),
        appBodyFont(), [] { return Theme::mutedForeground(); }, page));

    std::vector<LibraryRow> rows = entity.documents;
    std::stable_sort(rows.begin(), rows.end(), [](const LibraryRow& a, const LibraryRow& b) {
        return EntityItem::day(a.date).value_or(a.addedAt) > EntityItem::day(b.date).value_or(b.addedAt);
    });
    for (const LibraryRow& row : rows) {
        auto* button = new QPushButton(page);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 0; text-align: left; }"));
        const QString day = entityDayText(row.date);
        const QString name = QString::fromStdString(row.title.value_or(row.name));
        button->setText(day.isEmpty() ? name : name + QStringLiteral("  \u00B7  ") + day);
        button->setFont(appBodyFont());
        button->setAccessibleDescription(QStringLiteral("Opens the document"));
        connect(button, &QPushButton::clicked, this, [this, id = row.id] {
            if (fields_.open) fields_.open(id);
        });
        page->addSection(button);
    }
    page->column()->addStretch();
}

} // namespace qor
