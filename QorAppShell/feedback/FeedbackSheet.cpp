#include "feedback/FeedbackSheet.h"

#include "appcore/CommandKeys.h"
#include "appcore/AppInfo.h"
#include "appcore/SupportAddress.h"
#include "appcore/AppNotifications.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextTone.h"
#include "controls/CopyBanner.h"
#include "feedback/FeedbackBundle.h"
#include "feedback/GraphemeCount.h"
#include "models/ModelSets.h"
#include "models/ModelsModel.h"
#include "states/Spinner.h"
#include "theme/Theme.h"
#include "vaultscreens/VaultSessionModel.h"

#include <QorInference/AIMode.h>
#include <base/HomeCurrency.h>
#include <store/ImportStore.h>

#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QShortcut>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>
#include <QVBoxLayout>

#include <sys/statvfs.h>
#include <unistd.h>

namespace qor {

// A tile of the kind and severity choices.
class FeedbackChoice : public QPushButton {
public:
    FeedbackChoice(const QString& title, std::function<QColor()> tint, QWidget* parent)
        : QPushButton(title, parent), tint(std::move(tint)) {
        setCheckable(true);
        setMinimumHeight(44);
        setCursor(Qt::PointingHandCursor);
        setFont(appFont(14, QFont::Medium));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor text = Theme::mutedForeground(), fill = Theme::muted();
        QPen outline(Qt::NoPen);
        if (isChecked() && tint) {
            text = tint();
            fill = tint();
            fill.setAlphaF(0.1f);
            QColor line = tint();
            line.setAlphaF(0.3f);
            outline = QPen(line, 1);
        } else if (isChecked()) {
            text = Theme::foreground();
            outline = QPen(Theme::border(), 1);
        }
        painter.setPen(outline);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 6, 6);
        painter.setPen(text);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, this->text());
    }

private:
    std::function<QColor()> tint;
};

namespace {

QLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* label = makeLabel(text, "muted", parent);
    label->setFont(appFont(14, QFont::Medium));
    return label;
}

QWidget* section(const QString& label, QWidget* control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(sectionLabel(label, box));
    control->setParent(box);
    column->addWidget(control);
    return box;
}

QString placeholder(FeedbackKind kind) {
    switch (kind) {
    case FeedbackKind::bug:
        return QStringLiteral("What went wrong?");
    case FeedbackKind::feature:
        return QStringLiteral("What would you like to see?");
    case FeedbackKind::usability:
        return QStringLiteral("What was confusing?");
    case FeedbackKind::question:
        return QStringLiteral("What's your question?");
    }
    return {};
}

QString descriptionHint(FeedbackKind kind) {
    switch (kind) {
    case FeedbackKind::bug:
        return QStringLiteral("Steps to reproduce, what you expected, what happened instead\u2026");
    case FeedbackKind::feature:
        return QStringLiteral("Describe the feature and why it would be useful\u2026");
    case FeedbackKind::usability:
        return QStringLiteral("What were you trying to do? What was confusing or difficult?");
    case FeedbackKind::question:
        return QStringLiteral("What would you like to know about?");
    }
    return {};
}

std::optional<std::int64_t> freeDisk() {
    struct statvfs volume {};
    if (statvfs(QDir::homePath().toLocal8Bit().constData(), &volume) != 0) return std::nullopt;
    return static_cast<std::int64_t>(volume.f_bavail) * static_cast<std::int64_t>(volume.f_frsize);
}

// What the library lane reads for the diagnostics.
struct LibraryFacts {
    FeedbackBundle bundle;
    QString setup;
};

// What the compute pool reads: the journal, the process and the disk.
struct SystemFacts {
    QString system = QStringLiteral("unknown");
    QString model = QStringLiteral("unknown");
    QStringList errors;
    std::int64_t uptime = 0;
    std::optional<std::int64_t> disk;
};

} // namespace

FeedbackSheet::Mail FeedbackSheet::Mail::desktop() {
    Mail mail;
    mail.compose = [](const QString& subject, const QString& body, std::function<void(bool)> done) {
        auto* process = new QProcess;
        QObject::connect(process, &QProcess::finished, process, [process, done](int code, QProcess::ExitStatus status) {
            process->deleteLater();
            done(status == QProcess::NormalExit && code == 0);
        });
        QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart) return;
            process->deleteLater();
            done(false);
        });
        process->start(QStringLiteral("xdg-email"),
                       {QStringLiteral("--subject"), subject, QStringLiteral("--body"), body, supportAddress()});
    };
    mail.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return mail;
}

FeedbackSheet::FeedbackSheet(Inputs in, QWidget* parent) : QDialog(parent), inputs(std::move(in)) {
    setObjectName(QStringLiteral("feedback.sheet"));
    setWindowTitle(QStringLiteral("Send Feedback"));
    setFixedWidth(448);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* heading = new QLabel(QStringLiteral("Send Feedback"), this);
    heading->setFont(appFont(18, QFont::DemiBold));
    heading->setAccessibleDescription(QStringLiteral("heading"));
    column->addWidget(heading);
    auto* lead = makeLabel(QStringLiteral("Report a bug, request a feature, or ask a question."), "muted", this, true);
    lead->setFont(appBodyFont());
    column->addWidget(lead);
    column->addSpacing(2);

    // The fields scroll on a screen too short for the whole form; the heading and the buttons stay.
    body = new QScrollArea(this);
    body->setObjectName(QStringLiteral("feedback.body"));
    body->setWidgetResizable(true);
    body->setFrameShape(QFrame::NoFrame);
    body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* fieldsBox = new QWidget(body);
    auto* fields = new QVBoxLayout(fieldsBox);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(16);
    body->setWidget(fieldsBox);

    auto* kinds = new QWidget;
    kinds->setAccessibleName(QStringLiteral("Type"));
    auto* grid = new QGridLayout(kinds);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    int at = 0;
    for (FeedbackKind each : allFeedbackKinds) {
        auto* tile = new FeedbackChoice(
            feedbackKindText(each), [] { return Theme::accent(); }, kinds);
        connect(tile, &QPushButton::clicked, this, [this, each] { setKind(each); });
        grid->addWidget(tile, at / 2, at % 2);
        kindTiles.push_back(tile);
        ++at;
    }
    fields->addWidget(section(QStringLiteral("Type"), kinds, this));

    auto* severities = new QWidget;
    severities->setAccessibleName(QStringLiteral("Severity"));
    auto* severityRow = new QHBoxLayout(severities);
    severityRow->setContentsMargins(0, 0, 0, 0);
    severityRow->setSpacing(8);
    const std::pair<QString, std::function<QColor()>> levels[] = {
        {QStringLiteral("Annoying"), {}},
        {QStringLiteral("Blocks My Work"), [] { return Theme::warning(); }},
        {QStringLiteral("Critical"), [] { return Theme::destructive(); }},
    };
    for (const auto& [text, tint] : levels) {
        auto* tile = new FeedbackChoice(text, tint, severities);
        connect(tile, &QPushButton::clicked, this, [this, text = text] { setSeverity(text); });
        severityRow->addWidget(tile, 1);
        severityTiles.push_back(tile);
    }
    severitySection = section(QStringLiteral("Severity"), severities, this);
    fields->addWidget(severitySection);

    title = new QLineEdit;
    title->setObjectName(QStringLiteral("feedback.title"));
    title->setAccessibleName(QStringLiteral("Title"));
    title->setMinimumHeight(40);
    connect(title, &QLineEdit::textChanged, this, &FeedbackSheet::follow);
    connect(title, &QLineEdit::returnPressed, this, &FeedbackSheet::openInMail);
    fields->addWidget(section(QStringLiteral("Title"), title, this));

    auto* description = new QWidget;
    auto* descriptionColumn = new QVBoxLayout(description);
    descriptionColumn->setContentsMargins(0, 0, 0, 0);
    descriptionColumn->setSpacing(4);
    detailHint = makeLabel(QString(), "muted", description, true);
    detailHint->setFont(appCaptionFont());
    descriptionColumn->addWidget(detailHint);
    detail = new QPlainTextEdit(description);
    detail->setObjectName(QStringLiteral("feedback.detail"));
    detail->setAccessibleName(QStringLiteral("Description"));
    detail->setFixedHeight(96);
    detail->setFont(appBodyFont());
    detail->setTabChangesFocus(true);
    connect(detail, &QPlainTextEdit::textChanged, this, &FeedbackSheet::follow);
    descriptionColumn->addWidget(detail);
    count = new QLabel(description);
    count->setObjectName(QStringLiteral("feedback.counter"));
    count->setFont(appCaptionFont());
    descriptionColumn->addWidget(count, 0, Qt::AlignRight);
    fields->addWidget(section(QStringLiteral("Description"), description, this));

    auto* diagnostics = new QWidget(body);
    auto* diagnosticsColumn = new QVBoxLayout(diagnostics);
    diagnosticsColumn->setContentsMargins(0, 0, 0, 0);
    diagnosticsColumn->setSpacing(8);
    include = new CheckRow(QStringLiteral("Include diagnostics"), true, diagnostics);
    include->setObjectName(QStringLiteral("feedback.diagnostics"));
    connect(include, &CheckRow::toggled, this, &FeedbackSheet::follow);
    diagnosticsColumn->addWidget(include);
    diagnosticsPart = new QWidget(diagnostics);
    auto* partColumn = new QVBoxLayout(diagnosticsPart);
    partColumn->setContentsMargins(0, 0, 0, 0);
    partColumn->setSpacing(8);
    diagnosticsText = new QPlainTextEdit(diagnosticsPart);
    diagnosticsText->setObjectName(QStringLiteral("feedback.diagnosticsText"));
    diagnosticsText->setAccessibleName(QStringLiteral("Diagnostics to attach"));
    diagnosticsText->setReadOnly(true);
    diagnosticsText->setFixedHeight(120);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11 * 0.75);
    mono.setPixelSize(11);
    diagnosticsText->setFont(mono);
    partColumn->addWidget(diagnosticsText);
    auto* diagnosticsNote = makeLabel(
        QStringLiteral("Added to the message, exactly as shown: the app and system versions, the computer's model and "
                       "memory, the AI mode and models' status, document and setup counts, the page you're on, your "
                       "locale, and the latest import and app errors with names and paths removed. No document names "
                       "or contents, no chats."),
        "muted", diagnosticsPart, true);
    diagnosticsNote->setFont(appCaptionFont());
    partColumn->addWidget(diagnosticsNote);
    diagnosticsColumn->addWidget(diagnosticsPart);
    fields->addWidget(diagnostics);

    column->addWidget(body);

    auto* footer = new QWidget(this);
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 8, 0, 0);
    footerColumn->setSpacing(12);
    hintLabel = new QLabel(footer);
    hintLabel->setObjectName(QStringLiteral("feedback.hint"));
    hintLabel->setFont(appCaptionFont());
    hintLabel->setWordWrap(true);
    footerColumn->addWidget(hintLabel);
    note = makeLabel(QStringLiteral("Opens a message to ") + supportAddress() +
                         QStringLiteral(" in your email program; nothing is sent until you send it there."),
                     "muted", footer, true);
    note->setFont(appCaptionFont());
    footerColumn->addWidget(note);
    failure = new QLabel(QStringLiteral("Your email program didn't open. Write to ") + supportAddress() +
                             QStringLiteral(" from any email app, and copy the diagnostics above into the message."),
                         footer);
    failure->setObjectName(QStringLiteral("feedback.failure"));
    failure->setWordWrap(true);
    failure->setFont(appBodyFont());
    failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failure->setVisible(false);
    keepTextTone(failure, Theme::Color::destructive);
    footerColumn->addWidget(failure);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    copy = makeButton(QStringLiteral("Copy Message"), ButtonVariant::outline, false, footer);
    copy->setObjectName(QStringLiteral("feedback.copy"));
    copy->setVisible(false);
    connect(copy, &QPushButton::clicked, this, &FeedbackSheet::copyMessage);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    spinner = new Spinner(16, footer);
    buttons->addWidget(spinner);
    auto* cancelButton = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, false, footer);
    cancelButton->setObjectName(QStringLiteral("feedback.cancel"));
    connect(cancelButton, &QPushButton::clicked, this, &FeedbackSheet::cancel);
    buttons->addWidget(cancelButton);
    submit = makeButton(QStringLiteral("Open in Email Program"), ButtonVariant::primary, false, footer);
    submit->setObjectName(QStringLiteral("feedback.submit"));
    submit->setToolTip(
        QStringLiteral("Open in Email Program (%1)").arg(CommandKeys::text(QStringLiteral("sheet.confirm"))));
    connect(submit, &QPushButton::clicked, this, &FeedbackSheet::openInMail);
    buttons->addWidget(submit);
    footerColumn->addLayout(buttons);
    column->addWidget(footer);

    for (const QKeySequence& keys : CommandKeys::keys(QStringLiteral("sheet.confirm")))
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] {
            if (submit->isEnabled()) openInMail();
        });
    title->setText(inputs.subject);
    setKind(FeedbackKind::bug);
    setSeverity(severity);
    title->setFocus();
    gatherDiagnostics();
    fitToScreen();
}

FeedbackSheet* FeedbackSheet::present(QPointer<FeedbackSheet>& open, Inputs inputs, QWidget* parent) {
    if (open) {
        open->raise();
        return open;
    }
    auto* form = new FeedbackSheet(std::move(inputs), parent);
    form->setWindowModality(Qt::WindowModal);
    open = form;
    form->open();
    return form;
}

// The fields take the height they need, or what the screen leaves beside the heading and the
// buttons, whichever is less; then the form grows by the scroll bar, so that the fields keep their
// width beside it.
void FeedbackSheet::fitToScreen() {
    QWidget* fieldsBox = body->widget();
    const int inner = fieldsBox->sizeHint().width();
    const int wanted =
        fieldsBox->hasHeightForWidth() ? fieldsBox->heightForWidth(inner) : fieldsBox->sizeHint().height();
    body->setMinimumWidth(0);
    body->setFixedHeight(wanted);
    layout()->activate();
    const QScreen* shown = screen();
    if (!shown) return;
    const QRect room = shown->availableGeometry();
    // Room for the window's title bar, which is not known before the window is mapped.
    const int frame = std::max(40, frameGeometry().height() - height());
    const int over = layout()->sizeHint().height() + frame - room.height();
    if (over > 0) {
        body->setFixedHeight(std::max(160, wanted - over));
        body->setMinimumWidth(inner + body->verticalScrollBar()->sizeHint().width());
    }
}

void FeedbackSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitToScreen();
}

void FeedbackSheet::setKind(FeedbackKind kind) {
    kind_ = kind;
    for (std::size_t i = 0; i < kindTiles.size(); ++i) kindTiles[i]->setChecked(allFeedbackKinds[i] == kind);
    severitySection->setVisible(kind == FeedbackKind::bug);
    if (isVisible()) fitToScreen();
    title->setPlaceholderText(placeholder(kind));
    detailHint->setText(descriptionHint(kind));
    detail->setAccessibleDescription(descriptionHint(kind));
    follow();
}

void FeedbackSheet::setSeverity(const QString& text) {
    severity = text;
    for (FeedbackChoice* tile : severityTiles) tile->setChecked(tile->text() == text);
}

bool FeedbackSheet::canSend() const { return !problem(); }

std::optional<QString> FeedbackSheet::problem() const {
    if (graphemeCount(detail->toPlainText()) > detailLimit)
        return QStringLiteral("The description is over ") + QLocale().toString(static_cast<qlonglong>(detailLimit)) +
               QStringLiteral(" characters. Shorten it to open your email program.");
    const bool noTitle = title->text().trimmed().isEmpty(), noDetail = detail->toPlainText().trimmed().isEmpty();
    if (noTitle && noDetail) return QStringLiteral("Add a title and a description to open your email program.");
    if (noTitle) return QStringLiteral("Add a title to open your email program.");
    if (noDetail) return QStringLiteral("Add a description to open your email program.");
    return std::nullopt;
}

bool FeedbackSheet::waitingForDiagnostics() const { return include->isOn() && gathered.isEmpty(); }

QString FeedbackSheet::subjectLine() const { return appName() + QStringLiteral(" feedback: ") + title->text(); }

QString FeedbackSheet::messageBody() const {
    QString body = feedbackKindText(kind_);
    if (kind_ == FeedbackKind::bug) body += QStringLiteral(", ") + severity;
    body += QStringLiteral("\n\n") + detail->toPlainText().trimmed();
    if (include->isOn() && !gathered.isEmpty()) body += QStringLiteral("\n\n") + gathered;
    return body;
}

bool FeedbackSheet::hasChanges() const {
    const QString trimmed = title->text().trimmed();
    return !detail->toPlainText().trimmed().isEmpty() || (!trimmed.isEmpty() && trimmed != inputs.subject);
}

void FeedbackSheet::follow() {
    const qsizetype characters = graphemeCount(detail->toPlainText());
    const bool over = characters > detailLimit;
    const QLocale locale;
    count->setText(locale.toString(static_cast<qlonglong>(characters)) + u'/' +
                   locale.toString(static_cast<qlonglong>(detailLimit)));
    count->setAccessibleName(locale.toString(static_cast<qlonglong>(characters)) + QStringLiteral(" of ") +
                             locale.toString(static_cast<qlonglong>(detailLimit)) + QStringLiteral(" characters"));
    const Theme::Color tone = over ? Theme::Color::destructive : Theme::Color::mutedForeground;
    keepTextTone(count, tone);
    const std::optional<QString> why = problem();
    hintLabel->setVisible(why.has_value());
    hintLabel->setText(why ? QStringLiteral("\u24D8 ") + *why : QString());
    keepTextTone(hintLabel, tone);
    diagnosticsPart->setVisible(include->isOn());
    spinner->setVisible(waitingForDiagnostics());
    submit->setEnabled(canSend() && !waitingForDiagnostics());
    note->setVisible(!failedFlag);
    failure->setVisible(failedFlag);
    copy->setVisible(failedFlag);
}

void FeedbackSheet::gatherDiagnostics() {
    AppTasks* tasks = inputs.tasks;
    FeedbackBundle bundle = FeedbackBundle::collect(ModelsModel::shared());
    bundle.document = inputs.document;
    FeedbackContext context;
    // The draft head is always asked for, but only the precise set has one to load.
    const bool draftHead = ModelSets::hasDraftHead(AIModes::current());
    context.mode = (AIModes::current() == AIMode::precise ? QStringLiteral("Precise") : QStringLiteral("Fast")) +
                   QStringLiteral(", draft head ") + (draftHead ? QStringLiteral("on") : QStringLiteral("off"));
    context.page = AppNotifications::currentPageTitle();
    const bool importing = inputs.importing && inputs.importing();
    const QString activity = VaultSessionModel::shared().activity();
    context.activity = QString::fromUtf8(importing ? "importing" : "idle") +
                       (activity.isEmpty() ? QString() : QStringLiteral(", ") + activity);
    context.locale = QLocale().name() + QStringLiteral(", ") + QString::fromUtf8(QTimeZone::systemTimeZoneId()) +
                     QStringLiteral(", ") + QString::fromStdString(HomeCurrency::cachedCode());
    context.chatSearches = AppSettings::shared().value(QStringLiteral("chat.searchesDocuments")).toBool();
    if (!tasks) {
        context.setup = QStringLiteral("library locked");
        bundle.context = context;
        gathered = bundle.text();
        diagnosticsText->setPlainText(gathered);
        follow();
        return;
    }
    struct Gathering {
        FeedbackBundle bundle;
        FeedbackContext context;
        std::optional<LibraryFacts> library;
        std::optional<SystemFacts> system;
    };
    auto state = std::make_shared<Gathering>(Gathering{bundle, context, std::nullopt, std::nullopt});
    const auto finish = [this, state] {
        if (!state->library || !state->system) return;
        FeedbackBundle whole = state->bundle;
        whole.system = state->system->system;
        whole.model = state->system->model;
        whole.counts = state->library->bundle.counts;
        whole.failures = state->library->bundle.failures;
        FeedbackContext done = state->context;
        done.setup = state->library->setup;
        done.errors = state->system->errors;
        done.uptimeSeconds = state->system->uptime;
        done.freeDiskBytes = state->system->disk;
        whole.context = done;
        gathered = whole.text();
        diagnosticsText->setPlainText(gathered);
        follow();
        emit diagnosticsReady();
    };
    tasks->library(
        this,
        [](ImportStore& store) {
            LibraryFacts facts;
            FeedbackBundle::readLibrary(facts.bundle, store);
            facts.setup = FeedbackContext::setupSummary(store);
            return facts;
        },
        [state, finish](const Outcome<LibraryFacts>& outcome) {
            state->library =
                outcome.ok() ? outcome.value() : LibraryFacts{FeedbackBundle{}, QStringLiteral("library locked")};
            finish();
        });
    const FeedbackContext::Journal journal =
        inputs.journal.pid ? inputs.journal : FeedbackContext::Journal{std::nullopt, getpid()};
    // The pool answers its own ticket: the sheet's ticket is the library's.
    tasks->compute(
        diagnosticsText,
        [journal] {
            return SystemFacts{FeedbackBundle::systemLine(), FeedbackBundle::hardwareModel(),
                               FeedbackContext::recentLogErrors(journal, QDateTime::currentDateTime()),
                               FeedbackContext::processUptime(), freeDisk()};
        },
        [state, finish](const Outcome<SystemFacts>& outcome) {
            state->system = outcome.ok() ? outcome.value() : SystemFacts{};
            finish();
        });
}

void FeedbackSheet::openInMail() {
    if (!canSend()) return;
    const QString subject = subjectLine(), body = messageBody();
    QPointer<FeedbackSheet> self(this);
    inputs.mail.compose(subject, body, [self, subject, body](bool opened) {
        if (!self) return;
        if (opened) {
            self->accept();
            return;
        }
        const std::optional<QUrl> url = FeedbackBundle::mailURL(subject, body);
        if (!url) {
            self->mailOpened(false);
            return;
        }
        self->mailOpened(self->inputs.mail.openUrl(*url));
    });
}

void FeedbackSheet::mailOpened(bool accepted) {
    if (accepted) {
        accept();
        return;
    }
    failedFlag = true;
    follow();
    announce(this, QStringLiteral("Your email program didn't open"));
}

void FeedbackSheet::copyMessage() {
    VaultSessionModel::shared().copyConcealed(subjectLine() + QStringLiteral("\n\n") + messageBody());
    announce(this, QStringLiteral("Copied"));
}

void FeedbackSheet::cancel() {
    if (!hasChanges()) {
        closing = true;
        QDialog::reject();
        return;
    }
    auto* ask = new QMessageBox(QMessageBox::Question, QStringLiteral("Discard this message?"),
                                QStringLiteral("Discard this message?"), QMessageBox::NoButton, this);
    ask->setObjectName(QStringLiteral("feedback.discard"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* discard = ask->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    ask->addButton(QStringLiteral("Keep Writing"), QMessageBox::RejectRole);
    connect(ask, &QMessageBox::buttonClicked, this, [this, discard](QAbstractButton* pressed) {
        if (pressed != discard) return;
        closing = true;
        QDialog::reject();
    });
    ask->open();
}

void FeedbackSheet::reject() {
    if (closing) {
        QDialog::reject();
        return;
    }
    cancel();
}

} // namespace qor

#include "moc_FeedbackSheet.cpp"
