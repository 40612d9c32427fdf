/*
 * Shows the controller's page in an editable field and sends a typed number back to it. Data flows
 * in through refresh, which runs once at construction and again on the controller's changed
 * signal, and out through go, which runs on Return. The line edit's modified flag and shownPage
 * together decide whether refresh may overwrite text that is being typed.
 */
#include "documentpage/PdfPageField.h"

#include "appcore/CommandKeys.h"
#include "appearance/AppStyle.h"
#include "documentpage/PdfController.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace qor {

PdfPageField::PdfPageField(PdfController* c, QWidget* parent) : QWidget(parent), controller(c) {
    setObjectName(QStringLiteral("document.pageField"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 0, 0);
    row->setSpacing(3);
    auto* label = new QLabel(QStringLiteral("Page"), this);
    label->setObjectName(QStringLiteral("muted"));
    label->setFont(appCaptionFont());
    row->addWidget(label);

    number = new QLineEdit(this);
    number->setObjectName(QStringLiteral("document.page"));
    number->setPlaceholderText(QStringLiteral("Page"));
    number->setAlignment(Qt::AlignCenter);
    const QFont digits = appCaptionFont();
    number->setFont(digits);
    number->setFixedHeight(24);
    number->setStyleSheet(QStringLiteral("QLineEdit { min-height: 0; padding: 0 2px; }"
                                         "QLineEdit:focus { padding: 0 1px; }"));
    number->setToolTip(
        QStringLiteral("Type a page number and press Return (%1)").arg(CommandKeys::text(QStringLiteral("go.page"))));
    row->addWidget(number);

    count = new QLabel(this);
    count->setObjectName(QStringLiteral("muted"));
    count->setFont(digits);
    row->addWidget(count);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(number, &QLineEdit::returnPressed, this, &PdfPageField::go);
    connect(controller, &PdfController::changed, this, &PdfPageField::refresh);
    refresh();
}

std::optional<qint64> PdfPageField::parse(const QString& text) {
    // The pattern comes first because toLongLong alone would also accept surrounding spaces; \z,
    // unlike $, refuses a trailing line break.
    static const QRegularExpression whole(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!whole.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // A number can match the pattern and still overflow: twenty nines leave ok false and give
    // none.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

int PdfPageField::fieldWidth(int pages) {
    // For 250 pages this is 8 * 3 + 16 = 40; for 0 pages the text "0" still counts as one digit,
    // giving 24.
    const int digits = std::max(1, int(QString::number(pages).size()));
    return 8 * digits + 16;
}

void PdfPageField::refresh() {
    if (!controller) return;
    const int page = controller->page(), pages = controller->pages();
    number->setFixedWidth(fieldWidth(pages));
    number->setAccessibleName(QStringLiteral("Page %1 of %2").arg(page).arg(pages));
    count->setText(QStringLiteral("of %1").arg(pages >= 1 ? QString::number(pages) : QStringLiteral("?")));
    // The number follows the page the person scrolls to; other changes leave what they type.
    if (page == shownPage && number->isModified()) return;
    // With "12" typed on page 4, a change that keeps page 4 returns above, while a move to page 5
    // replaces the text. setText also clears the modified flag, so later refreshes may write
    // again.
    shownPage = page;
    number->setText(QString::number(page));
}

void PdfPageField::go() {
    if (!controller) return;
    if (const auto typed = parse(number->text())) controller->goToPage(*typed);
    // Reads the page back from the controller, so the field shows where it really is, whatever was
    // typed.
    number->setText(QString::number(controller->page()));
    number->setModified(false);
}

} // namespace qor

#include "moc_PdfPageField.cpp"
