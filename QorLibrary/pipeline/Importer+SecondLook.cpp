// The second look: the pages a model read are read again with the card's problems as a note, and
// the prose, card and index rebuilt from them; kept only when the problems became fewer.

#include "pipeline/Importer.h"

#include "reading/ReadingLog.h"
#include "store/cards/CardStore.h"
#include "store/documents/DocumentStore.h"

#include <syslog.h>

#include <limits>

namespace qor {

namespace {

constexpr const char* unfoundAmounts = "Some amounts weren't found in this page's text as read.";

// The card's problems and whether the figure check dropped amounts; none as the worst number.
std::size_t checksAndGaps(ImportStore& store, std::int64_t documentID) {
    const std::optional<DocumentCard> card = store.cards().card(documentID);
    if (!card) return std::numeric_limits<std::size_t>::max();
    return card->statementProblems().size() + card->amountProblems().size() +
           (store.cards().figuresChecked(documentID) ? 1 : 0);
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

void Importer::secondLook(ImportStore& store, const ImportJob& job, const SharedBytes& pdf,
                          const SettingsPipeline& settings, const Steps& steps) {
    if (!steps.stages.recheck || !steps.stages.index) return;
    const std::optional<DocumentCard> card = store.cards().card(job.id);
    if (!card) return;
    const std::size_t before = checksAndGaps(store, job.id);
    if (before < 1) return;
    const std::string note = noteFor(*card);
    const auto pages = store.documents().modelPageElements(job.id);
    if (pages.empty()) return;

    std::vector<std::pair<std::int64_t, std::vector<PageElement>>> rechecked;
    for (const auto& [page, elements] : pages)
        rechecked.emplace_back(
            page, steps.slots.run([&] { return steps.stages.recheck(pdf, page, elements, note, steps.stop); }));
    if (rechecked == pages) {
        log(job.id, "second look changed nothing");
        return;
    }

    const std::optional<std::string> savedProse = store.documents().prose(job.id);
    // Puts the pages as they were read back, with their prose; the card is read again from them.
    const auto restore = [&] {
        for (const auto& [page, elements] : pages) store.documents().replacePageElements(elements, page, job.id);
        store.documents().clearReading(job.id);
        if (savedProse) store.documents().saveProse(*savedProse, job.id, 0);
    };
    std::size_t after = 0;
    try {
        for (const auto& [page, elements] : rechecked) store.documents().replacePageElements(elements, page, job.id);
        store.documents().clearReading(job.id);
        writeProse(store, job.id, settings, steps);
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
