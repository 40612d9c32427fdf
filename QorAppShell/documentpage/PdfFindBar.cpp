#include "documentpage/PdfFindBar.h"

#include "appcore/CommandKeys.h"
#include "appearance/TextTone.h"
#include "appearance/AppStyle.h"
#include "documentpage/PdfController.h"
#include "appearance/QorButtonStyle.h"
#include "states/Spinner.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qor {

namespace {

// The side of the square previous and next buttons.
constexpr int stepSide = 24;

QPushButton* stepButton(const QString& symbol, const QString& label, const QString& shortcut, QWidget* parent) {
    auto* button = new QPushButton(parent);
    styleButton(button, ButtonVariant::ghost, true, true);
    button->setIcon(symbolIcon(symbol));
    button->setIconSize(QSize(11, 11));
    // The style sheet sizes the button: its box rules win over a fixed size set in code.
    button->setStyleSheet(QStringLiteral("QPushButton { min-width: %1px; max-width: %1px; min-height: %1px; "
                                         "max-height: %1px; padding: 0; border: none; }")
                              .arg(stepSide));
    button->setToolTip(label + QStringLiteral(" (") + shortcut + QLatin1Char(')'));
    button->setAccessibleName(label);
    return button;
}

} // namespace

PdfFindBar::PdfFindBar(PdfController* c, QWidget* parent) : QWidget(parent), controller(c) {
    auto* row = new QHBoxLayout(this);
    // Apart from the page field before it even where the bar has no room to spare.
    constexpr int apart = 8;
    row->setContentsMargins(apart, 0, 0, 0);
    row->setSpacing(4);

    group = new QWidget(this);
    group->setObjectName(QStringLiteral("document.findGroup"));
    // Its narrowest is the field's own and whatever stands beside it (the spinner or the match
    // count), so a count never takes the field's room: the pane drops the zoom percentage and its
    // fit button first.
    group->setMaximumWidth(240);
    group->setFixedHeight(24);
    auto* inner = new QHBoxLayout(group);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(6);
    auto* glass = new QLabel(group);
    glass->setPixmap(
        symbolPixmap(QStringLiteral("magnifyingglass"), Theme::mutedForeground(), 11, devicePixelRatioF()));
    glass->setAccessibleName(QString());
    inner->addWidget(glass);

    find = new QLineEdit(group);
    find->setObjectName(QStringLiteral("document.find"));
    find->setAccessibleName(QStringLiteral("Find"));
    find->setPlaceholderText(QStringLiteral("Find"));
    find->setFont(appCaptionFont());
    find->setFixedHeight(24);
    find->setStyleSheet(QStringLiteral("QLineEdit { min-height: 0; padding: 0 6px; }"
                                       "QLineEdit:focus { padding: 0 5px; }"));
    // Room for a short query of about a dozen letters, with the padding.
    find->setMinimumWidth(find->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 12 + 12);
    find->installEventFilter(this);
    inner->addWidget(find, 1);

    spinner = new Spinner(12, group);
    spinner->hide();
    inner->addWidget(spinner);
    status = new QLabel(group);
    status->setObjectName(QStringLiteral("document.findStatus"));
    status->setFont(appCaptionFont());
    keepTextTone(status, Theme::Color::mutedForeground);
    inner->addWidget(status);
    row->addWidget(group, 1);

    previous = stepButton(QStringLiteral("chevron.up"), QStringLiteral("Previous match"),
                          CommandKeys::text(QStringLiteral("edit.findPrevious")), this);
    next = stepButton(QStringLiteral("chevron.down"), QStringLiteral("Next match"),
                      CommandKeys::text(QStringLiteral("edit.findNext")), this);
    row->addWidget(previous);
    row->addWidget(next);
    setMaximumWidth(apart + group->maximumWidth() + 2 * (row->spacing() + stepSide));

    debounce.setSingleShot(true);
    debounce.setInterval(pause);
    connect(&debounce, &QTimer::timeout, this, [this] {
        if (controller) controller->search();
    });
    connect(find, &QLineEdit::textEdited, this, &PdfFindBar::queryEdited);
    connect(previous, &QPushButton::clicked, this, [this] {
        if (controller) controller->step(-1);
    });
    connect(next, &QPushButton::clicked, this, [this] {
        if (controller) controller->step(1);
    });
    connect(controller, &PdfController::changed, this, &PdfFindBar::refresh);
    refresh();
    // A query kept from before is searched again when the bar is shown anew.
    if (!controller->query().isEmpty()) debounce.start();
}

void PdfFindBar::queryEdited(const QString& text) {
    if (!controller) return;
    controller->setQuery(text);
    if (controller->query() != controller->searched()) controller->clearSearch();
    debounce.stop();
    if (!text.isEmpty()) debounce.start();
}

void PdfFindBar::refresh() {
    if (!controller) return;
    if (find->text() != controller->query()) find->setText(controller->query());
    const auto text = controller->matchStatus();
    const bool searching = controller->searching(), counted = !searching && text.has_value();
    const QString shown = text.value_or(QString());
    const bool moved =
        searching != spinner->isVisibleTo(group) || counted != status->isVisibleTo(group) || shown != status->text();
    spinner->setVisible(searching);
    status->setVisible(counted);
    status->setText(shown);
    const bool several = controller->matches().size() >= 2;
    previous->setEnabled(several);
    next->setEnabled(several);
    // The spinner or the count changes how narrow the bar can be: its hints are read again now,
    // before the pane's layout runs, so the pane can make room for the field at once.
    if (!moved) return;
    group->updateGeometry();
    emit narrowestChanged();
}

void PdfFindBar::end() {
    debounce.stop();
    controller->setQuery(QString());
    controller->clearSearch();
    find->clearFocus();
    controller->setFocus(std::nullopt);
}

bool PdfFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != find || event->type() != QEvent::KeyPress || !controller)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        end();
        return true;
    }
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return QWidget::eventFilter(watched, event);
    const bool back = key->modifiers() & Qt::ShiftModifier;
    if (back && controller->query() == controller->searched())
        controller->step(-1);
    else
        controller->findNext();
    return true;
}

} // namespace qor

#include "moc_PdfFindBar.cpp"
