#include "answers/Asker.h"

#include "reading/LibraryModels.h"
#include "search/LibrarySearch.h"

#include <algorithm>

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

} // namespace qor
