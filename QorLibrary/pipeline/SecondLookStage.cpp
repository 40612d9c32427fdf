// The second look: the pages a model read are read again with the card's problems as a note, and
// the prose, card and index rebuilt from them; kept only when the problems became fewer.

#include "pipeline/SecondLookStage.h"

#include "reading/ReadingLog.h"
#include "store/cards/CardStore.h"
#include "store/cards/FigureRecheckStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/PageStore.h"

#include <syslog.h>

#include <limits>

namespace qor {

namespace {

constexpr const char* unfoundAmounts = "Some amounts weren't found in this page's text as read.";

// The card's problems and whether the figure check dropped amounts; none as the worst number.
std::size_t checksAndGaps(const std::optional<DocumentCard>& card, bool figuresChecked) {
    if (!card) return std::numeric_limits<std::size_t>::max();
    return card->statementProblems().size() + card->amountProblems().size() + (figuresChecked ? 1 : 0);
}

std::size_t checksAndGaps(const LanedStore& store, std::int64_t documentID) {
    return store([&](ImportStore& s) {
        return checksAndGaps(s.cards().card(documentID), s.figureRechecks().figuresChecked(documentID));
    });
}

std::string noteFor(const DocumentCard& card) {
    std::string note;
    for (const auto& list : {card.statementProblems(), card.amountProblems()})
        for (const std::string& sentence : list) note += (note.empty() ? "" : " ") + sentence;
    return note.empty() ? unfoundAmounts : note;
}

void log(std::int64_t documentID, const std::string& text) {
    ReadingLog::write(LOG_NOTICE, "import", "document " + std::to_string(documentID) + ": " + text);
}

} // namespace

void SecondLookStage::secondLook(const LanedStore& store, const ImportJob& job, const SharedBytes& pdf,
                                 const SettingsPipeline& settings, const Steps& steps) {
    if (!steps.stages.recheck || !steps.stages.index) return;
    struct Start {
        std::optional<DocumentCard> card;
        std::size_t before = 0;
        std::vector<std::pair<std::int64_t, std::vector<PageElement>>> pages;
        std::optional<std::string> prose;
    };
    const Start start = store([&](ImportStore& s) {
        Start read;
        read.card = s.cards().card(job.id);
        if (!read.card) return read;
        read.before = checksAndGaps(read.card, s.figureRechecks().figuresChecked(job.id));
        if (read.before < 1) return read;
        read.pages = s.pages().modelPageElements(job.id);
        read.prose = s.documents().prose(job.id);
        return read;
    });
    if (!start.card || start.before < 1) return;
    const std::size_t before = start.before;
    const std::string note = noteFor(*start.card);
    const auto& pages = start.pages;
    if (pages.empty()) return;

    std::vector<std::pair<std::int64_t, std::vector<PageElement>>> rechecked;
    for (const auto& [page, elements] : pages)
        rechecked.emplace_back(
            page, steps.slots.run([&] { return steps.stages.recheck(pdf, page, elements, note, steps.stop); }));
    if (rechecked == pages) {
        log(job.id, "second look changed nothing");
        return;
    }

    const std::optional<std::string>& savedProse = start.prose;
    const auto replace = [&](ImportStore& s, const auto& read) {
        for (const auto& [page, elements] : read) s.pages().replacePageElements(elements, page, job.id);
        s.pages().clearReading(job.id);
    };
    // Puts the pages as they were read back, with their prose; the card is read again from them.
    const auto restore = [&] {
        store([&](ImportStore& s) {
            replace(s, pages);
            if (savedProse) s.documents().saveProse(*savedProse, job.id, 0);
        });
    };
    std::size_t after = 0;
    try {
        store([&](ImportStore& s) { replace(s, rechecked); });
        Importer::writeProse(store, job.id, settings, steps);
        steps.stages.index(store, job.id, steps.slots, steps.stop);
        after = checksAndGaps(store, job.id);
    } catch (...) {
        // A rebuild that fails must not leave the corrections in place of the original reading.
        try {
            restore();
        } catch (const std::exception&) {}
        throw;
    }
    const std::string counts = std::to_string(before) + " → " +
                               (after == std::numeric_limits<std::size_t>::max() ? "-1" : std::to_string(after));
    if (after < before) {
        log(job.id, "second look kept, " + counts + " checks and gaps");
        return;
    }
    restore();
    steps.stages.index(store, job.id, steps.slots, steps.stop);
    log(job.id, "second look undone, " + counts + " checks and gaps");
}

} // namespace qor
