/*
 * Shows the AI modes as cards in a settings section and carries out a change of mode. Picking a
 * card reaches choose(), which asks ModeSwitching for a reason to wait and starts the switch only
 * when there is none. follow() redraws cards, progress, failure text and footer from this object's
 * chosen, switching and busy fields together with ModeSwitching's shared state, and also runs on
 * that object's changed signal. Code that alters one of the fields has to call follow()
 * afterwards.
 */
#include "models/AIModeSection.h"

#include <QorInference/AIMode.h>
#include <QorInference/ModelFiles.h>

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"
#include "controls/SettingRows.h"
#include "controls/ToneLabel.h"
#include "models/ModeSwitching.h"
#include "models/ModelsModel.h"
#include "states/Spinner.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

namespace {

QString needsMore() { return QStringLiteral("Needs a computer with 128 GB of memory"); }

// The files a mode runs on. The small development set, where it is in use, is what every mode runs;
// its files are pinned, so their size is known. A build that downloads nothing tells the files'
// size, not a download's.
QString sizeLine(AIMode mode, bool offered) {
    // The order decides: a mode that is not offered tells its memory need whatever files are in
    // use, and the small set hides the mode's own size. With neither, the fast mode gives 29 GB
    // and the other 83 GB.
    if (!offered) return needsMore();
    if (ModelFiles::smallSetFolder()) return QStringLiteral("Runs the small development models: about 500 MB of files");
    const bool downloads = ModelsModel::shared().canDownload();
    if (mode == AIMode::fast)
        return downloads ? QStringLiteral("About 29 GB to download") : QStringLiteral("About 29 GB of files");
    return downloads ? QStringLiteral("About 83 GB to download") : QStringLiteral("About 83 GB of files");
}

// One mode: a rounded card that is one big button.
class ModeCard : public QWidget {
public:
    ModeCard(AIMode mode, bool offered, std::function<void()> pick, QWidget* parent)
        : QWidget(parent), mode(mode), offered(offered), pick(std::move(pick)) {
        setObjectName(mode == AIMode::fast ? QStringLiteral("settings.mode.fast")
                                           : QStringLiteral("settings.mode.precise"));
        setAccessibleName(offered ? modeTitle(mode) : modeTitle(mode) + QStringLiteral(", ") + needsMore());
        setToolTip(offered ? QString() : needsMore());
        // A plain QWidget takes no focus by default, and without it keyPressEvent() would not be
        // reached.
        setFocusPolicy(Qt::StrongFocus);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(4);
        auto* head = new QHBoxLayout;
        head->setSpacing(10);
        mark = new QLabel(this);
        head->addWidget(mark);
        auto* title = new QLabel(modeTitle(mode), this);
        title->setFont(appFont(14, QFont::Medium));
        head->addWidget(title, 1);
        column->addLayout(head);
        const auto muted = [this](const QString& text, const QFont& font) {
            auto* label = new ToneLabel(text, font, Theme::mutedForeground, this);
            label->setWordWrap(true);
            // The 26 on the left is the mark's 16 plus the head row's spacing of 10, which lines
            // the text up under the title.
            label->setContentsMargins(26, 0, 0, 0);
            return label;
        };
        column->addWidget(muted(mode == AIMode::fast
                                    ? QStringLiteral("Reads documents about twice as fast. Good for most paperwork.")
                                    : QStringLiteral("Gets more details and answers right. Takes about twice as long."),
                                appBodyFont()));
        column->addWidget(muted(sizeLine(mode, offered), appCaptionFont()));
    }
    // Hides QWidget::show() for this type: it sets the card's state and does not make it visible.
    // Disabling the card also keeps mouse and key input from picking it.
    void show(bool isChosen, bool enabled) {
        chosenCard = isChosen;
        setEnabled(enabled);
        mark->setPixmap(symbolPixmap(isChosen ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                                     isChosen ? Theme::accent() : Theme::mutedForeground(), 16, devicePixelRatioF()));
        setAccessibleDescription(isChosen ? QStringLiteral("Selected") : QString());
        update();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (isEnabled() && event->button() == Qt::LeftButton) pick();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) return pick();
        // The base class ignores keys it has no use for, so a parent can still act on them.
        QWidget::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so without an inset half the line would fall outside the
        // widget and be clipped. The chosen card's line of 2 is inset by 1 on each side, a line of
        // 1 by 0.5.
        const qreal width = chosenCard ? 2 : 1;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 8, 8);
        if (chosenCard) {
            QColor fill = Theme::accent();
            fill.setAlphaF(Theme::currentAppearance().highContrast ? 0.2f : 0.1f);
            painter.fillPath(shape, fill);
        }
        painter.setPen(QPen(chosenCard ? Theme::accent() : Theme::border(), width));
        painter.drawPath(shape);
    }

private:
    AIMode mode;
    bool offered;
    std::function<void()> pick;
    QLabel* mark;
    bool chosenCard = false;
};

} // namespace

AIModeSection::AIModeSection(std::vector<AIMode> o, QWidget* parent)
    : QWidget(parent), offered(std::move(o)), chosen(AIModes::current()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    section = new SettingsSection(QStringLiteral("Mode"), QString(), this);
    column->addWidget(section);
    auto* cardRow = new QWidget(this);
    cardRow->setAccessibleName(QStringLiteral("AI mode"));
    auto* row = new QHBoxLayout(cardRow);
    row->setContentsMargins(0, 16, 0, 16);
    row->setSpacing(12);
    // Modes that are not offered get a card too, which follow() disables. cards keeps the order of
    // AIModes::allCases, and follow() depends on that to find a card's mode by its index.
    for (const AIMode mode : AIModes::allCases) {
        const bool isOffered = std::ranges::find(offered, mode) != offered.end();
        auto* card = new ModeCard(
            mode, isOffered, [this, mode] { choose(mode); }, cardRow);
        cards.push_back(card);
        row->addWidget(card, 1);
    }
    section->addRow(cardRow);
    progress = new QWidget(this);
    progress->setObjectName(QStringLiteral("aimode.progress"));
    auto* spinning = new QHBoxLayout(progress);
    spinning->setContentsMargins(0, 12, 0, 12);
    spinning->setSpacing(8);
    spinning->addWidget(new Spinner(14, progress));
    progressText = new QLabel(progress);
    spinning->addWidget(progressText, 1);
    section->addRow(progress);
    failure = new ToneLabel(QString(), appBodyFont(), Theme::destructiveText, this);
    failure->setObjectName(QStringLiteral("aimode.failure"));
    failure->setWordWrap(true);
    failure->setContentsMargins(0, 12, 0, 12);
    section->addRow(failure);
    connect(&ModeSwitching::shared(), &ModeSwitching::changed, this, &AIModeSection::follow);
    // What follow() touches has been created by now; this call fills in the first state and hides
    // the rows not in use.
    follow();
}

QString AIModeSection::footerText() const {
    // The first text that applies wins, and a busy reason outranks the rest. If switching is set
    // but ModeSwitching names no target, the footer says just Switching….
    if (busy) return *busy;
    const auto& target = ModeSwitching::shared().switchingMode();
    if (!target)
        return switching ? QStringLiteral("Switching…")
               : ModelFiles::smallSetFolder()
                   ? QStringLiteral("Switching keeps your documents and search. Every mode runs the small development "
                                    "models while they are in use.")
               : ModelsModel::shared().canDownload()
                   ? QStringLiteral("Switching keeps your documents and search. The other mode's models download the "
                                    "first time you choose it.")
                   : QStringLiteral("Switching keeps your documents and search. The other mode reads with its own "
                                    "model files, which go into the same folder.");
    return QStringLiteral("Switching to ") + modeTitle(*target) + QStringLiteral("…");
}

void AIModeSection::follow() {
    for (std::size_t index = 0; index < cards.size(); ++index) {
        const AIMode mode = AIModes::allCases[index];
        const bool isOffered = std::ranges::find(offered, mode) != offered.end();
        static_cast<ModeCard*>(cards[index])->show(mode == chosen, isOffered && !switching);
    }
    const auto& switchingTo = ModeSwitching::shared().switchingMode();
    const auto& failed = ModeSwitching::shared().switchFailure();
    // Progress follows ModeSwitching and not the switching flag, so the row appears only once
    // there is a mode to name.
    progress->setVisible(switchingTo.has_value());
    if (switchingTo)
        progressText->setText(QStringLiteral("Switching to ") + modeTitle(*switchingTo) + QStringLiteral("…"));
    // An earlier failure stays hidden while a new switch runs.
    failure->setVisible(!switchingTo && failed.has_value());
    failure->setFullText(failed.value_or(QString()));
    section->setFooter(footerText());
}

void AIModeSection::choose(AIMode mode) {
    if (mode == chosen || switching) return;
    // The section may be destroyed before a callback arrives, so the callbacks hold a guarded
    // pointer that turns null, and test it before use.
    QPointer<AIModeSection> self(this);
    ModeSwitching::shared().busyReason([self, mode](std::optional<QString> reason) {
        if (!self) return;
        // No reason also clears a message left by an earlier attempt.
        self->busy = reason;
        if (reason) {
            announce(self, *reason);
            self->follow();
            QTimer::singleShot(8000, self, [self, text = *reason] {
                // After 8 seconds the message goes only if it still has the text this timer was
                // started for, so a newer, different reason is left to its own timer.
                if (self->busy == text) self->busy.reset();
                self->follow();
            });
            return;
        }
        // Both fields are set before the switch starts, so follow() marks the new card at once and
        // disables the cards until the callback.
        self->switching = true;
        self->chosen = mode;
        self->follow();
        ModeSwitching::shared().switchMode(mode, [self] {
            if (!self) return;
            self->switching = false;
            // Asks for the mode in effect instead of keeping the one picked: if the fast mode is
            // still current after a failed switch, the mark returns to its card.
            self->chosen = AIModes::current();
            self->follow();
            if (const auto& failed = ModeSwitching::shared().switchFailure()) announce(self, *failed);
        });
    });
}

} // namespace qor

#include "moc_AIModeSection.cpp"
