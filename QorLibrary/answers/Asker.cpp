// The asker as whoever opens the library makes it, confined to a notebook's sources, and a question
// about the library: planned by fixed rules or by the model, answered as a listing, an exact
// spending figure or from searched passages, and loosened once when nothing is found.

#include "answers/Asker.h"

#include "answers/AnswerComposer.h"
#include "base/Money.h"
#include "answers/AnswerText.h"
#include "answers/CitationQuote.h"
#include "answers/SpendingSentences.h"
#include "search/DocumentListing.h"
#include "answers/FollowUp.h"
#include "answers/NamingPassages.h"
#include "answers/PassageBudget.h"
#include "answers/PrintedDay.h"
#include "answers/PrintedTotal.h"
#include "answers/SourceAnswers.h"
#include "store/ImportStore.h"
#include "store/chunks/ChunkStore.h"
#include "reading/LibraryModels.h"
#include "base/ModelText.h"
#include "search/LibrarySearch.h"
#include "search/NamedFilters.h"
#include "reading/PageReadError.h"
#include "search/QueryPlanner.h"
#include "search/QuestionRouter.h"
#include "reading/TokenBudget.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

namespace qor {

namespace {

// An asker that stops leaves at once, and the service is told, so it stops writing for nobody.
GenerateReply cancelledOnStop(const LibraryModels& models, const GenerateRequest& request, const Asker::Pieces& pieces,
                              std::stop_token stop) {
    const std::stop_callback cancel(stop, [&] { models.cancel(request.id); });
    return models.generate(request, false, pieces, stop);
}

} // namespace

Asker Asker::library(std::shared_ptr<ImportStore> store, std::shared_ptr<const LibraryModels> models) {
    Asker asker;
    asker.search = std::make_shared<const LibrarySearch>(LibrarySearch::library(store, models));
    asker.store = std::move(store);
    asker.generate = [models](const GenerateRequest& request, std::stop_token stop) {
        return cancelledOnStop(*models, request, {}, stop);
    };
    asker.stream = [models](const GenerateRequest& request, const Pieces& pieces, std::stop_token stop) {
        return cancelledOnStop(*models, request, pieces, stop);
    };
    asker.count = [models](const std::vector<std::string>& texts, std::stop_token stop) {
        return models->count(texts, stop);
    };
    asker.budget.contextLength = models->session()->models().contextLength;
    return asker;
}

Asker Asker::throughLane(StoreLane through) const {
    Asker copy = *this;
    copy.lane = through;
    if (search) {
        auto laned = std::make_shared<LibrarySearch>(*search);
        laned->lane = std::move(through);
        copy.search = std::move(laned);
    }
    return copy;
}

Asker Asker::limited(const std::vector<std::int64_t>& documents) const {
    Asker copy = *this;
    copy.sources = std::set<std::int64_t>(documents.begin(), documents.end());
    return copy;
}

QuestionPlan Asker::limit(QuestionPlan plan) const {
    if (!sources) return plan;
    if (!plan.documents) {
        plan.documents = std::vector<std::int64_t>(sources->begin(), sources->end());
        return plan;
    }
    std::erase_if(*plan.documents, [&](std::int64_t id) { return !sources->contains(id); });
    return plan;
}

namespace {

const char* const relaxedPrefix = "Nothing matched those filters exactly, so I searched all your documents.\n\n";
const char* const uploadedPrefix = "Nothing is dated then, so this is from what you uploaded then.\n\n";

QuestionDates::Day dayOf(const std::string& today) {
    if (const auto day = SpendingSentences::dayDate(today)) return QuestionDates::Day(*day);
    return QuestionDates::Day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
}

QuestionPlan searchPlan(const std::string& search) {
    QuestionPlan plan(std::nullopt, search);
    plan.route = QuestionRoute::search;
    return plan;
}

bool isMoney(const std::optional<Aggregate>& aggregate) { return aggregate && *aggregate != Aggregate::count; }

} // namespace

bool Asker::ownPeriod(const QuestionPlan& plan, const std::string& question, const std::string& today) {
    if (plan.dates.isEmpty()) return false;
    const std::optional<DateFilter> named = QuestionDates::certainFilter(question, dayOf(today));
    return named && *named == plan.dates;
}

QuestionPlan Asker::plan(const std::string& question, const std::string& today, std::stop_token stop) const {
    const std::vector<std::string> names = withStore([](ImportStore& s) { return Spending::payeeNames(s); });
    const QuestionDates::Day day = dayOf(today);
    if (auto listing = DocumentListing::listingPlan(question, names, std::chrono::system_clock::now(), day))
        return *listing;
    if (auto routed = QuestionRouter::route(question, names, day)) return *routed;
    const GenerateReply reply = generate(QueryPlanner::request(question, day), stop);
    if (reply.stop == StopReason::cancelled) throw ModelCancelled();
    if (reply.error) throw ModelStepError("planner: " + *reply.error, reply.errorCode);
    QuestionPlan planned;
    try {
        planned = NamedFilters::withNamedPayees(
            NamedFilters::only(QueryPlanner::plan(reply.text, question), question, day), question, names);
    } catch (const nlohmann::json::exception&) {
        return searchPlan(question);
    }
    if (planned.aggregate == Aggregate::count && !QuestionRouter::countsThings(question)) planned.aggregate.reset();
    if (planned.dates.isEmpty()) planned.dates = QuestionDates::filter(question, day);
    return planned;
}

std::vector<Citation> Asker::spendingCitations(const SpendingAnswer& answer) {
    std::vector<SpendingItem> items;
    if (answer.aggregate == Aggregate::minimum || answer.aggregate == Aggregate::maximum) {
        if (const auto extreme = answer.itemMatchingAmount()) items.push_back(*extreme);
    } else {
        items = answer.items;
    }
    std::vector<Citation> citations;
    std::map<std::pair<std::int64_t, std::string>, std::size_t> group;
    for (const SpendingItem& item : items) {
        const auto [found, added] = group.try_emplace({item.documentID, item.name}, citations.size());
        if (!added) {
            citations[found->second].cents = Money::add(*citations[found->second].cents, item.cents);
            continue;
        }
        Citation citation;
        citation.number = static_cast<std::int64_t>(citations.size()) + 1;
        citation.documentID = item.documentID;
        citation.name = item.name;
        citation.cents = item.cents;
        citation.date = item.date;
        citations.push_back(std::move(citation));
    }
    return citations;
}

ComposedAnswer Asker::listAnswer(const QuestionPlan& plan) const {
    const std::vector<ListedDocument> rows =
        withStore([&](ImportStore& s) { return DocumentListing::listedDocuments(plan, s); });
    ComposedAnswer answer;
    for (const ListedDocument& row : rows) {
        Citation citation;
        citation.number = static_cast<std::int64_t>(answer.citations.size()) + 1;
        citation.documentID = row.id;
        citation.name = row.name;
        citation.cents = row.cents;
        citation.date = row.date;
        answer.citations.push_back(std::move(citation));
    }
    answer.answer = DocumentListing::listingReply(rows, plan);
    answer.value = static_cast<std::int64_t>(rows.size());
    answer.matched = !rows.empty();
    return answer;
}

ComposedAnswer Asker::spendingAnswer(const std::string& question, const QuestionPlan& plan) const {
    const bool purchases = plan.aggregate == Aggregate::count && QuestionRouter::countsPurchases(question);
    QuestionPlan query = plan;
    if (purchases) query.aggregate = Aggregate::sum;
    SpendingAnswer spending = withStore([&](ImportStore& s) { return Spending::answer(query, s); });
    if (purchases) {
        spending.aggregate = Aggregate::count;
        spending.cents.reset();
    }
    ComposedAnswer answer;
    const std::optional<std::string> bill =
        plan.aggregate == Aggregate::sum ? QuestionRouter::singleDocumentWord(question) : std::nullopt;
    if (bill) {
        spending = spending.latestDocumentOnly();
        answer.answer = SpendingSentences::newestSummary(spending, plan, *bill);
        // "The Skyline Fibre bill this month" in a month without one: the period holds nothing, and
        // the newest bill of that company, with its own date, is what the person is after.
        if (spending.count <= 0 && !plan.merchants.empty() && !plan.dates.isEmpty()) {
            QuestionPlan anyDay = query;
            anyDay.dates = {};
            SpendingAnswer newest =
                withStore([&](ImportStore& s) { return Spending::answer(anyDay, s); }).latestDocumentOnly();
            if (newest.count > 0 && newest.cents) {
                answer.answer += " " + SpendingSentences::newestSummary(newest, anyDay, *bill);
                spending = std::move(newest);
            }
        }
    } else {
        answer.answer = SpendingSentences::spendingSummary(spending, plan, purchases ? "purchase" : "document");
    }
    answer.citations = spendingCitations(spending);
    answer.value = purchases || !spending.cents ? spending.count : *spending.cents;
    answer.matched = spending.count > 0;
    return answer;
}

// Without an excerpt the model can answer only from its own knowledge, and says so; whatever else
// it writes of the person's own things comes from nowhere, so the answer is that nothing was found.
// It is shown once written, never while a figure of its own making may be on its way.
ComposedAnswer Asker::withoutExcerpts(const std::string& question, const std::string& today, const Pieces& onPiece,
                                      std::stop_token stop) const {
    ComposedAnswer answer = AnswerComposer(*this).compose(question, {}, false, {}, today, stop);
    if (!answer.answer.starts_with(AnswerText::notFromDocuments))
        return {AnswerText::notFound, std::nullopt, {}, false};
    if (onPiece) onPiece(answer.answer);
    return answer;
}

namespace {

// The words of a request about the library at large rather than about something in it.
bool asksAboutEverything(const std::string& question) {
    static const std::set<std::string> whole{"all",       "describe", "document",  "documents", "everything", "file",
                                             "files",     "library",  "list",      "overview",  "paper",      "papers",
                                             "paperwork", "show",     "summarise", "summarize", "summary",    "tell"};
    const std::vector<std::string> words = LibrarySearch::terms(question);
    return !words.empty() && std::ranges::all_of(words, [](const std::string& word) { return whole.contains(word); });
}

} // namespace

bool Asker::anyRelevant(const std::string& question, const std::vector<SearchResult>& hits,
                        std::optional<double> farSimilarity) {
    if (!hits.empty() && asksAboutEverything(question)) return true;
    // A passage that prints every word the question names a thing by bears on it, however far its
    // meaning: the small embedder put "Property Manager" of a lease far from "Who is my property
    // manager?".
    const std::vector<std::string> things = NamingPassages::thingWords(question);
    return std::ranges::any_of(hits, [&](const SearchResult& hit) {
        if (NamingPassages::printsAll(hit.name + "\n" + hit.text, things)) return true;
        const bool judgedNear = hit.similarity && farSimilarity;
        if (!hit.score && !judgedNear) return true;
        return (hit.score && *hit.score >= SearchResult::weakScore) ||
               (judgedNear && *hit.similarity >= *farSimilarity);
    });
}

ComposedAnswer Asker::searchAnswer(const std::string& question, const QuestionPlan& plan, const std::string& today,
                                   const Pieces& onPiece, std::stop_token stop) const {
    const std::vector<std::int64_t> candidates =
        withStore([&](ImportStore& s) { return Spending::documentIDs(plan, true, s); });
    if (candidates.empty()) return withoutExcerpts(question, today, onPiece, stop);
    std::string words = plan.search;
    for (const std::string& keyword : plan.keywords) words += " " + keyword;
    if (!search) throw ModelStepError("search: the library has no search");
    std::vector<SearchResult> hits = SearchResult::keepStrong(
        search->search(question, words, std::set<std::int64_t>(candidates.begin(), candidates.end()), searchHits));
    // Passages about something else are no excerpts: a small model answers from whatever it is shown.
    if (!anyRelevant(question, hits, search->farSimilarity)) return withoutExcerpts(question, today, onPiece, stop);

    std::vector<std::string> passages;
    for (const SearchResult& hit : hits) passages.push_back(passage(hit));
    // Passages that print nothing the question names are about other things, when others print it.
    {
        std::vector<SearchResult> naming;
        std::vector<std::string> texts;
        for (const std::size_t i : NamingPassages::naming(question, passages)) {
            naming.push_back(std::move(hits[i]));
            texts.push_back(std::move(passages[i]));
        }
        hits = std::move(naming);
        passages = std::move(texts);
    }
    std::vector<std::int64_t> counts = count(passages, stop);
    if (counts.size() != passages.size()) throw ModelStepError("count: the model gave no token counts");
    // Each passage's allotment in order, then recounted so the prompt never passes the budget.
    std::vector<std::string> allotted;
    std::vector<std::int64_t> shares;
    std::int64_t left = budget.tokens(searchBudget);
    // Never scaled below about a page: on a small context a tenth of a page is left of each passage,
    // which cut an invoice's second page off before its total, and a small model answers better
    // from three whole pages than from nine cut ones.
    const std::int64_t most = std::max(budget.tokens(passageTokens), pagePassageTokens);
    for (std::size_t i = 0; i < hits.size() && left > 0; ++i) {
        const std::int64_t share = std::min({counts[i], left, most});
        allotted.push_back(passages[i]);
        shares.push_back(share);
        left -= share;
    }
    std::vector<Citation> citations;
    counts.resize(allotted.size());
    const std::vector<ReadText> fitted = PassageBudget(*this).cutToShares(allotted, counts, shares, stop);
    for (std::size_t i = 0; i < fitted.size(); ++i) {
        if (fitted[i].text.empty()) break;
        Citation citation;
        citation.number = static_cast<std::int64_t>(i) + 1;
        citation.documentID = hits[i].documentID;
        citation.name = hits[i].name;
        citation.section = hits[i].section;
        citation.text = fitted[i].text;
        citation.score = hits[i].score;
        citations.push_back(std::move(citation));
    }
    ComposedAnswer answer = AnswerComposer(*this).compose(question, citations, false, onPiece, today, stop);
    answer.matched = !citations.empty();
    return answer;
}

ComposedAnswer Asker::run(const std::string& question, const QuestionPlan& plan, const std::string& today,
                          const Pieces& onPiece, std::stop_token stop) const {
    if (plan.list) return listAnswer(plan);
    ComposedAnswer answer =
        plan.aggregate ? spendingAnswer(question, plan) : searchAnswer(question, plan, today, onPiece, stop);
    PrintedTotal::NamedLookup lookup(question);
    // A day asked of one named document is no sum of its spending: "When do I have to pay the …
    // bill?" was answered with the newest bill's amount.
    if (plan.aggregate)
        if (auto day =
                withStore([&](ImportStore& s) { return PrintedDay::answer(question, dayOf(today), s, lookup); })) {
            if (onPiece) onPiece(day->answer.answer);
            return day->answer;
        }
    if (plan.aggregate && plan.aggregate != Aggregate::sum) return answer;
    // A figure cited from another business's document answers nothing asked of the one the question
    // names: a small model cited a café's receipt for a card statement's balance.
    bool elsewhere = false;
    std::optional<std::int64_t> named;
    if (!plan.aggregate && !answer.citations.empty())
        if (const auto found = withStore([&](ImportStore& s) { return lookup.in(s); })) {
            named = found->id;
            elsewhere = std::ranges::none_of(answer.citations,
                                             [&](const Citation& citation) { return citation.documentID == *named; });
        }
    // Asked for one named document's total, the line its card and its page agree on answers where
    // the ledger holds nothing in the home currency, and where the model answered nothing it could
    // cite, cited another document or gave another figure: "41.220 kWh" for a bill's Nachzahlung.
    const bool ledger = plan.aggregate.has_value();
    if (answer.empty() || elsewhere || !ledger) {
        if (auto printed =
                withStore([&](ImportStore& s) { return PrintedTotal::answer(question, dayOf(today), s, lookup); })) {
            if (answer.empty() || elsewhere || !PrintedTotal::holdsAmount(answer.answer, *printed->value)) {
                if (onPiece) onPiece(printed->answer);
                return *printed;
            }
        } else if (!ledger) {
            // Asked for one thing a named document lists, the one line that names it with an
            // amount: a small model wrote back a statement's file name for its pension's line.
            if (auto part = withStore(
                    [&](ImportStore& s) { return PrintedTotal::lineAnswer(question, dayOf(today), s, lookup); }))
                if (answer.empty() || elsewhere || !PrintedTotal::holdsAmount(answer.answer, *part->value)) {
                    if (onPiece) onPiece(part->answer);
                    return *part;
                }
            // Asked for the total of a bill named only by its kind, the one bill the model cited.
            const bool oneCited = !named && !answer.citations.empty() &&
                                  std::ranges::all_of(answer.citations, [&](const Citation& citation) {
                                      return citation.documentID == answer.citations.front().documentID;
                                  });
            if (oneCited) {
                if (auto cited = withStore([&](ImportStore& s) {
                        return PrintedTotal::citedAnswer(question, answer.citations.front(), dayOf(today), s);
                    }))
                    if (!PrintedTotal::holdsAmount(answer.answer, *cited->value)) {
                        if (onPiece) onPiece(cited->answer);
                        return *cited;
                    }
                // And the day it is due or dated: "14 october 2025" of the bill for its due day.
                if (auto day = withStore([&](ImportStore& s) {
                        return PrintedDay::citedAnswer(question, answer.citations.front(), dayOf(today), s);
                    }))
                    if (!PrintedDay::gives(answer.answer, day->day)) {
                        if (onPiece) onPiece(day->answer.answer);
                        return day->answer;
                    }
            }
            // The same for the day it is due or dated: a small model gave the bill's date for its due date.
            if (auto day =
                    withStore([&](ImportStore& s) { return PrintedDay::answer(question, dayOf(today), s, lookup); }))
                if (answer.empty() || elsewhere || !PrintedDay::gives(answer.answer, day->day)) {
                    if (onPiece) onPiece(day->answer.answer);
                    return day->answer;
                }
        }
    }
    if (elsewhere) return {AnswerText::notFound, std::nullopt, {}, false};
    // What something cost including a part is the total the part is in.
    if (auto total = withStore([&](ImportStore& s) { return PrintedTotal::includingAnswer(question, answer, s); })) {
        if (onPiece) onPiece(total->answer);
        return *total;
    }
    return answer;
}

QuestionPlan Asker::relaxed(const QuestionPlan& plan) {
    if ((plan.types.empty() && plan.keywords.empty()) || (plan.aggregate && !plan.keywords.empty())) return plan;
    QuestionPlan loose = plan;
    loose.types.clear();
    loose.keywords.clear();
    loose.route = QuestionRoute::plannerRelaxed;
    return loose;
}

Answer Asker::ask(const std::string& question, const std::vector<ChatTurn>& turns, const std::string& today,
                  const Pieces& onPiece, std::stop_token stop) const {
    const auto start = std::chrono::steady_clock::now();
    std::string asked = question;
    QuestionPlan current;
    ComposedAnswer answer;
    if (sources) {
        current = limit(searchPlan(question));
        answer = SourceAnswers(*this).answerFromDocuments(question, current, turns, today, onPiece, stop);
    } else {
        if (!turns.empty())
            asked = FollowUp::chosenQuestion(question, generate(FollowUp::request(question, turns, today), stop));
        current = limit(plan(asked, today, stop));
        current = withStore([&](ImportStore& s) { return Spending::refinedPlan(current, asked, s); });
        // Money that came in is read from the statement that lists it: spending leaves it out.
        if (current.aggregate == Aggregate::sum && QuestionRouter::asksMoneyIn(asked)) current.aggregate.reset();
        if (current.route == QuestionRoute::planner && isMoney(current.aggregate) && !current.hasFilters())
            current = limit(searchPlan(current.search));
        answer = run(asked, current, today, onPiece, stop);
        // The sentence of searching everything is true only once a filter found nothing at all; a
        // filter that found what the model then couldn't answer from matched.
        bool unmatched = false;
        const auto noteUnmatched = [&] { unmatched = unmatched || (current.hasFilters() && !answer.matched); };
        noteUnmatched();

        const Pieces quiet;
        const auto loosenable = [&] { return answer.empty() && (!answer.uncited || current.hasFilters()); };
        if (loosenable() && current.route == QuestionRoute::planner) {
            const QuestionPlan loose = limit(relaxed(current));
            if (loose.route != QuestionRoute::planner) {
                answer = run(asked, loose, today, quiet, stop);
                if (unmatched && !answer.citations.empty()) answer.answer = relaxedPrefix + answer.answer;
                current = loose;
                noteUnmatched();
            }
        }
        if (loosenable() && current.aggregate != Aggregate::count && !current.added && !current.addedSince &&
            (current.aggregate || current.hasFilters())) {
            bool settled = false;
            if (!current.aggregate && !current.dates.isEmpty()) {
                QuestionPlan uploaded = current;
                uploaded.added = current.dates;
                uploaded.dates = DateFilter{};
                ComposedAnswer found = searchAnswer(asked, uploaded, today, quiet, stop);
                if (!found.citations.empty()) {
                    found.answer = uploadedPrefix + found.answer;
                    answer = std::move(found);
                    current = std::move(uploaded);
                    settled = true;
                }
            }
            // "Last month" is last month's documents and lines: a period the question names is
            // never widened, and what it holds (nothing, or no spending then) is the answer. A month
            // something starts in is not one of documents: a letter tells of next month's rent.
            const bool ownDocuments =
                ownPeriod(current, asked, today) && (current.aggregate || !QuestionDates::namesAStart(asked));
            if (!settled && !ownDocuments) {
                current = limit(searchPlan(current.search));
                answer = run(asked, current, today, quiet, stop);
                if (unmatched && !answer.citations.empty()) answer.answer = relaxedPrefix + answer.answer;
            }
        }
    }
    Answer result;
    result.question = asked;
    result.plan = current;
    result.answer = answer.answer;
    result.value = answer.value;
    result.citations = CitationQuote::attach(answer.answer, answer.citations);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

namespace {

constexpr std::size_t passageGroups = 3;

std::string joined(const std::vector<std::string>& texts, const std::string& separator) {
    std::string text;
    for (const std::string& piece : texts) text += (text.empty() ? "" : separator) + piece;
    return text;
}

} // namespace

std::string Asker::passage(const SearchResult& hit) const {
    return withStore([&](ImportStore& s) {
        const std::string whole = s.chunks().documentText(hit.documentID);
        if (!whole.empty() && characterCount(whole) <= wholePassageCharacters) return whole;
        std::vector<std::int64_t> ids{hit.chunkID};
        ids.insert(ids.end(), hit.more.begin(), hit.more.end());
        std::vector<std::string> groups;
        for (const StoredChunk& chunk : s.chunks().chunks(ids)) {
            if (groups.size() == passageGroups) break;
            std::string group = s.chunks().parentText(chunk);
            if (std::ranges::find(groups, group) == groups.end()) groups.push_back(std::move(group));
        }
        return groups.empty() ? hit.text : joined(groups, "\n\n[…]\n\n");
    });
}

} // namespace qor
