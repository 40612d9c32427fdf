#include "documentpage/PdfPane.h"

#include "appcore/CommandKeys.h"
#include "appearance/AppStyle.h"
#include "controls/Hairline.h"
#include "documentpage/PdfController.h"
#include "documentpage/PdfFindBar.h"
#include "documentpage/PdfPageField.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace qor {

namespace {

QPushButton* zoomButton(const QString& symbol, const QString& label, const QString& shortcut, QWidget* parent) {
    auto* button = new QPushButton(parent);
    styleButton(button, ButtonVariant::outline, true, true);
    button->setIcon(symbolIcon(symbol));
    button->setIconSize(QSize(13, 13));
    // The style sheet sizes the button: its box rules win over a fixed size set in code.
    button->setStyleSheet(QStringLiteral("QPushButton { min-width: 26px; max-width: 26px; min-height: 26px; "
                                         "max-height: 26px; padding: 0; }"));
    button->setToolTip(label + QStringLiteral(" (") + shortcut + QLatin1Char(')'));
    button->setAccessibleName(label);
    return button;
}

} // namespace

const QString PdfPane::failedText = QStringLiteral("This file can't be shown as a PDF. Export a copy to check it.");

PdfPane::PdfPane(PdfController* c, QWidget* parent) : QWidget(parent), controller(c) {
    setObjectName(QStringLiteral("document.pdfPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header = new QWidget(this);
    header->setAutoFillBackground(true);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(0);
    name = new QLabel(header);
    name->setObjectName(QStringLiteral("muted"));
    name->setFont(appCaptionFont());
    name->setContentsMargins(12, 6, 12, 6);
    name->setMinimumWidth(1);
    headerColumn->addWidget(name);
    headerColumn->addWidget(makeHairline(header));
    header->hide();
    column->addWidget(header);

    bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(4);
    pageField_ = new PdfPageField(controller, bar);
    findBar_ = new PdfFindBar(controller, bar);
    row->addWidget(pageField_);
    // The find bar takes the room first, up to its widest; only what is left beyond that centres it.
    row->addStretch();
    row->addWidget(findBar_, 1);
    row->addStretch();
    zoomOut = zoomButton(QStringLiteral("minus.magnifyingglass"), QStringLiteral("Zoom out"),
                         CommandKeys::text(QStringLiteral("view.zoomOut")), bar);
    percent = new QLabel(bar);
    percent->setObjectName(QStringLiteral("muted"));
    const QFont digits = appCaptionFont();
    percent->setFont(digits);
    percent->setMinimumWidth(40);
    percent->setAlignment(Qt::AlignCenter);
    zoomIn = zoomButton(QStringLiteral("plus.magnifyingglass"), QStringLiteral("Zoom in"),
                        CommandKeys::text(QStringLiteral("view.zoomIn")), bar);
    zoomFit = zoomButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Zoom to fit"),
                         CommandKeys::text(QStringLiteral("view.zoomToFit")), bar);
    for (QWidget* w : {static_cast<QWidget*>(zoomOut), static_cast<QWidget*>(percent), static_cast<QWidget*>(zoomIn),
                       static_cast<QWidget*>(zoomFit)})
        row->addWidget(w);
    column->addWidget(bar);
    column->addWidget(makeHairline(this));

    auto* stack = new QWidget(this);
    body = new QStackedLayout(stack);
    view_ = new PdfDocumentView(stack);
    failure = new QLabel(failedText, stack);
    failure->setObjectName(QStringLiteral("document.pdfFailed"));
    failure->setAlignment(Qt::AlignCenter);
    failure->setWordWrap(true);
    failure->setFont(appBodyFont());
    failure->setAutoFillBackground(true);
    body->addWidget(view_);
    body->addWidget(failure);
    column->addWidget(stack, 1);
    view_->setController(controller);

    connect(zoomOut, &QPushButton::clicked, controller, &PdfController::zoomOut);
    connect(zoomIn, &QPushButton::clicked, controller, &PdfController::zoomIn);
    connect(zoomFit, &QPushButton::clicked, controller, &PdfController::zoomToFit);
    connect(controller, &PdfController::changed, this, &PdfPane::refresh);
    connect(findBar_, &PdfFindBar::narrowestChanged, this, &PdfPane::fitZoomGroup);
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, &PdfPane::refresh);
    pageField_->field()->installEventFilter(this);
    findBar_->field()->installEventFilter(this);
    focusShown = controller->focus();
    refresh();
}

PdfPane::~PdfPane() {
    if (controller) controller->setFocus(std::nullopt);
}

void PdfPane::addShortcuts() {
    // The keys of the menu items that would run them.
    const auto add = [this](const QString& command, auto action) {
        for (const QKeySequence& keys : CommandKeys::keys(command)) {
            auto* shortcut = new QShortcut(keys, this, action);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        }
    };
    add(QStringLiteral("edit.find"), [this] { controller->setFocus(PdfController::Field::find); });
    add(QStringLiteral("edit.findNext"), [this] { controller->findNext(); });
    add(QStringLiteral("edit.findPrevious"), [this] { controller->step(-1); });
    add(QStringLiteral("go.page"), [this] { controller->setFocus(PdfController::Field::page); });
    add(QStringLiteral("view.zoomIn"), [this] { controller->zoomIn(); });
    add(QStringLiteral("view.zoomOut"), [this] { controller->zoomOut(); });
    add(QStringLiteral("view.zoomToFit"), [this] { controller->zoomToFit(); });
    add(QStringLiteral("view.actualSize"), [this] { controller->actualSize(); });
}

void PdfPane::setName(const QString& text, bool shown) {
    name->setProperty("fullText", text);
    name->setText(name->fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(1, width() - 24)));
    name->setToolTip(text);
    header->setVisible(shown);
}

bool PdfPane::showsFullZoom() const { return percent->isVisibleTo(bar); }

void PdfPane::refresh() {
    if (!controller) return;
    const double scale = controller->scale();
    const int rounded = int(std::lround(scale * 100));
    percent->setText(QLocale().toString(rounded) + QLocale().percent());
    percent->setAccessibleName(QStringLiteral("Zoom %1 percent").arg(rounded));
    // Without a document nothing in the bar has anything to act on.
    const bool shown = !controller->failed() && controller->pages() > 0;
    zoomOut->setEnabled(shown && scale > PdfController::minimumScale + 1e-9);
    zoomIn->setEnabled(shown && scale < PdfController::maximumScale - 1e-9);
    zoomFit->setEnabled(shown);
    findBar_->setEnabled(shown);
    pageField_->setEnabled(shown);
    failure->setText(controller->failure().isEmpty() ? failedText : controller->failure());
    body->setCurrentWidget(controller->failed() ? static_cast<QWidget*>(failure) : view_);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, Theme::muted());
    header->setPalette(palette);
    // Its ground is in its own sheet too: a restyle gives a widget that holds a sheet the palette it
    // had when it first took one, the light appearance's ground under the dark appearance's red.
    failure->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; }")
                               .arg(Theme::destructiveText().name(), Theme::muted().name()));

    // The controller asks for a field: move the keyboard there (or out of both).
    const auto wanted = controller->focus();
    if (wanted == focusShown) return;
    focusShown = wanted;
    if (wanted == PdfController::Field::find)
        findBar_->field()->setFocus(Qt::ShortcutFocusReason);
    else if (wanted == PdfController::Field::page)
        pageField_->field()->setFocus(Qt::ShortcutFocusReason);
    else if (QWidget* f = focusWidget(); f == findBar_->field() || f == pageField_->field())
        view_->setFocus();
}

bool PdfPane::eventFilter(QObject* watched, QEvent* event) {
    if (controller && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const auto field = watched == findBar_->field() ? PdfController::Field::find : PdfController::Field::page;
        if (event->type() == QEvent::FocusIn)
            focusShown = field;
        else if (focusShown == field)
            focusShown.reset();
        controller->setFocus(focusShown);
    }
    return QWidget::eventFilter(watched, event);
}

void PdfPane::fitZoomGroup() {
    // The full group when the bar has room for it with the find field at its narrowest (beside
    // whatever count it shows), else only the two zoom buttons. The room is counted as the bar's
    // layout gives it: its margins, each part's width and one spacing between parts (the flexible
    // spaces take none).
    const auto* row = static_cast<QBoxLayout*>(bar->layout());
    const QMargins margins = row->contentsMargins();
    int full = margins.left() + margins.right() + 5 * row->spacing();
    full += pageField_->sizeHint().width() + findBar_->minimumSizeHint().width();
    for (const QWidget* w :
         {static_cast<QWidget*>(zoomOut), static_cast<QWidget*>(zoomIn), static_cast<QWidget*>(zoomFit)})
        full += w->sizeHint().width();
    full += std::max(percent->minimumWidth(), percent->sizeHint().width());
    const bool roomy = bar->width() >= full;
    percent->setVisible(roomy);
    zoomFit->setVisible(roomy);
}

void PdfPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitZoomGroup();
    setName(name->property("fullText").toString(), header->isVisibleTo(this));
}

// A window with a menu bar has these keys on its menu items, which act through the page's
// published values; two owners of one key would leave it to neither.
void PdfPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (std::exchange(shortcutsPlaced, true)) return;
    if (!window()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) addShortcuts();
}

void PdfPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (controller) controller->setFocus(std::nullopt);
}

} // namespace qor

#include "moc_PdfPane.cpp"
