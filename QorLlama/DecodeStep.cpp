#include "QorLlama/DecodeStep.h"

#include "QorLlama/EngineError.h"
#include "QorLlama/PromptReuse.h"
#include "QorLlama/Slot.h"
#include "QorLlama/TextModel.h"
#include "QorLlama/bridge/QorBridge.h"

#include "llama.h"

#include <algorithm>

namespace qor {

void DecodeStep::run() {
    TokenBatch& batch = *text_.batch;
    batch.clear();
    prepareDrafts();
    for (const auto& slot : active_) {
        if (!slot->next || slot->isFinished) {
            continue;
        }
        slot->outputIndex = batch.add(*slot->next, slot->position, slot->sequence, true);
        slot->position += 1;
        slot->next.reset();
        slot->verifying = true;
        for (size_t j = 0; j < slot->draft.size(); ++j) {
            slot->draftIndices.push_back(
                batch.add(slot->draft[j], slot->position + static_cast<int32_t>(j), slot->sequence, true));
        }
    }
    // A look at the free cores that spans a time the service sat idle gives the mean of the work
    // that ran meanwhile, often the very work that asked for this request and has ended (a page
    // drawn and recognised): until a look at the present, prompts are read a short piece a step,
    // so that the rest reads on the cores free then, not for seconds on the idle time's mean.
    if (Clock::now() - text_.decodingThreads.lastStep() >= FreeCores::kFreshLook) {
        text_.freeCores.resume();
    }
    text_.freeCores.count();
    size_t promptRoom = text_.freeCores.current() ? static_cast<size_t>(batch.capacity) : kPromptGlimpse;
    bool promptRead = false;
    for (const auto& slot : active_) {
        if (batch.full() || promptRoom == 0) {
            break;
        }
        if (slot->started && !slot->isFinished && slot->promptLeft() > 0) {
            promptRoom -= feedPrompt(*slot, promptRoom);
            promptRead = true;
        }
    }
    if (batch.raw.n_tokens == 0) {
        return;
    }
    if (const auto failure = decodeShared(batch, promptRead)) {
        // Requests not yet started had nothing in the batch; they start later.
        for (const auto& slot : active_) {
            if (slot->started) {
                slot->finish(StopReason::error, *failure);
            }
        }
        return;
    }
    for (const auto& slot : active_) {
        if (slot->snapshotAt && *slot->snapshotAt == slot->position) {
            savePrefix(text_, prefixes_, *slot);
            slot->snapshotAt.reset();
        }
        if (slot->outputIndex >= 0 && !slot->isFinished) {
            forRequest(*slot, "sampling", [&] { sampleAndVerify(*slot); });
        }
    }
}

// The decode every running request shares, and the drafter's reading of it.
std::optional<std::string> DecodeStep::decodeShared(TokenBatch& batch, bool promptRead) {
    try {
        // llama.cpp gives every step of more than one token the batch threads.
        const bool few = batch.raw.n_tokens <= kFewTokens;
        const int32_t free = text_.freeCores.count();
        const int32_t threads =
            few ? text_.decodingThreads.next(free, text_.freeCores.current()) : std::min(text_.readingThreads, free);
        llama_set_n_threads(text_.context, threads, threads);
        const auto start = Clock::now();
        const int32_t r = llama_decode(text_.context, batch.raw);
        if (r != 0) {
            return "decode failed (" + std::to_string(r) + ")";
        }
        // A step that reads a prompt's last few tokens attends over the whole prompt: only steps of
        // sampled tokens are held against each other.
        if (few && !promptRead) {
            text_.decodingThreads.took(threads, batch.raw.n_tokens, secondsSince(start));
        } else {
            text_.decodingThreads.tookOther();
        }
        if (text_.spec != nullptr) {
            char* error = nullptr;
            qor_spec_process(text_.spec, &batch.raw, &error);
            checkDrafting(error);
        }
    } catch (const std::exception& error) {
        return failureText("decode", error);
    }
    return std::nullopt;
}

size_t DecodeStep::feedPrompt(Slot& slot, size_t most) {
    TokenBatch& batch = *text_.batch;
    size_t n = std::min({slot.promptLeft(), static_cast<size_t>(batch.capacity - batch.raw.n_tokens), most});
    if (slot.snapshotAt) {
        n = std::min(n, static_cast<size_t>(std::max(*slot.snapshotAt - slot.position, 0)));
    }
    const bool reachesEnd = n == slot.promptLeft();
    for (size_t i = 0; i < n; ++i) {
        const bool last = reachesEnd && i + 1 == n;
        const int32_t index =
            batch.add(slot.prompt[slot.promptRead + i], slot.position + static_cast<int32_t>(i), slot.sequence, last);
        if (last) {
            slot.outputIndex = index;
        }
    }
    slot.promptRead += n;
    slot.position += static_cast<int32_t>(n);
    return n;
}

void DecodeStep::prepareDrafts() {
    qor_spec_state* spec = text_.spec;
    if (spec == nullptr) {
        return;
    }
    std::vector<Slot*> candidates;
    for (const auto& slot : active_) {
        if (slot->started && slot->next && !slot->isFinished) {
            candidates.push_back(slot.get());
        }
    }
    if (std::any_of(candidates.begin(), candidates.end(), [](Slot* slot) { return !slot->drafts; })) {
        return;
    }
    const int64_t limit = std::min<int64_t>(candidates.size() == 1 ? 4 : 2, text_.draftTokens);
    std::vector<Slot*> asked;
    for (Slot* slot : candidates) {
        const int64_t k = std::min<int64_t>(slot->maxTokens - slot->reply.generatedTokens - 1, limit);
        if (k < 1) {
            continue;
        }
        forRequest(*slot, "drafting", [&] {
            char* error = nullptr;
            qor_spec_ask(spec, slot->sequence, slot->position, *slot->next, static_cast<int32_t>(k), &error);
            checkDrafting(error);
            asked.push_back(slot);
        });
    }
    if (asked.empty()) {
        return;
    }
    char* error = nullptr;
    qor_spec_draft(spec, &error);
    try {
        checkDrafting(error);
    } catch (const EngineError& failure) {
        // One draft serves every asked sequence, so its failure is theirs.
        for (Slot* slot : asked) {
            slot->finish(StopReason::error, failure.what(), failure.code);
        }
        return;
    }
    std::vector<int32_t> buffer(static_cast<size_t>(std::max<int64_t>(limit, 0)));
    for (Slot* slot : asked) {
        const int32_t r = qor_spec_result(spec, slot->sequence, buffer.data(), static_cast<int32_t>(buffer.size()));
        slot->draft.assign(buffer.begin(), buffer.begin() + std::clamp<int32_t>(r, 0, static_cast<int32_t>(limit)));
    }
}

void DecodeStep::sampleAndVerify(Slot& slot) {
    if (!slot.sampler) {
        return;
    }
    const std::vector<int32_t> drafts = std::move(slot.draft);
    int32_t index = slot.outputIndex;
    slot.outputIndex = -1;
    size_t accepted = 0;
    while (!slot.isFinished) {
        const int32_t token = slot.sampler->sample(index, text_.context);
        slot.accept(token, *text_.model);
        if (accepted == drafts.size() || drafts[accepted] != token) {
            break;
        }
        slot.next.reset();
        index = slot.draftIndices[accepted];
        slot.position += 1;
        accepted += 1;
    }
    if (accepted < drafts.size()) {
        text_.removeSequence(slot.sequence, slot.position);
    }
    if (text_.spec != nullptr && slot.verifying) {
        char* error = nullptr;
        qor_spec_accept(text_.spec, slot.sequence, static_cast<int32_t>(accepted), &error);
        checkDrafting(error);
    }
    slot.reply.draftedTokens += static_cast<int64_t>(drafts.size());
    slot.reply.acceptedTokens += static_cast<int64_t>(accepted);
    slot.verifying = false;
    slot.draft.clear();
    slot.draftIndices.clear();
}

} // namespace qor
