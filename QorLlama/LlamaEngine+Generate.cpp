/*
 * Runs text generation for many requests over one shared llama.cpp context. A request becomes a
 * slot in waiting_, moves to active_ when a sequence is free, starts when the context has room for
 * its prompt and its longest answer, and leaves through reapFinished, which gives the sequence
 * back. Each generationPass does these steps in order and then at most one shared decode, mixing
 * generated tokens, their drafts and pieces of prompts. Requests and cancels enter through post,
 * and a cancel merely sets a flag that a pass acts on.
 */
#include "QorLlama/LlamaEngine.h"

#include "QorLlama/EngineError.h"
#include "QorLlama/TextModel.h"
#include "QorLlama/bridge/QorBridge.h"

#include "llama.h"

#include <algorithm>

namespace qor {

namespace {

// Our own errors read as they are; anything else (llama.cpp's, its common layer's, the
// allocator's) is named by the step it broke.
std::string failureText(const char* step, const std::exception& error) {
    if (dynamic_cast<const EngineError*>(&error) != nullptr) {
        return error.what();
    }
    return EngineError::failed(step, repairUTF8(error.what())).what();
}

// One request's own step: a failure ends that request alone.
template <typename Step>
void forRequest(Slot& slot, const char* step, Step&& work) {
    try {
        work();
    } catch (const std::exception& error) {
        // The slot stays in active_ after this; reapFinished removes it and frees its sequence, so
        // callers can go on looping over active_.
        slot.finish(StopReason::error, failureText(step, error), errorCodeOf(error));
    }
}

} // namespace

void LlamaEngine::generate(GenerateRequest request, Slot::TokenHandler onToken, Reply<GenerateReply> reply) {
    post([this, request = std::move(request), onToken = std::move(onToken), reply = std::move(reply)]() mutable {
        // A status asked right after the reply must no longer count this request.
        auto answer = [this, reply = std::move(reply)](const GenerateReply& result) {
            publish();
            reply(result);
        };
        auto slot = std::make_shared<Slot>(std::move(request), std::move(onToken), std::move(answer));
        // A cancel can be handled before the request it names. The flag is set here, and
        // admitWaiting ends the request when its turn comes, without preparing it.
        slot->cancelled = takeEarlyCancel(slot->request.id);
        if (!text_) {
            slot->finish(StopReason::error, EngineError::notLoaded("llm").what());
            return;
        }
        // The bound grows with the number of sequences: were waitingPerSequence 4 with 2
        // sequences, a request that finds 8 others waiting would be refused. Active requests are
        // not counted.
        if (static_cast<int64_t>(waiting_.size()) >= waitingPerSequence * text_->sequences) {
            slot->finish(StopReason::error, "the inference service is busy: too many requests waiting");
            return;
        }
        waiting_.push_back(std::move(slot));
    });
}

// Flags the slot instead of finishing it: an active one ends at the start of the next pass, a
// waiting one when admitWaiting reaches it. An id found in neither list is remembered for a
// request still to come.
void LlamaEngine::cancel(std::string id) {
    post([this, id = std::move(id)] {
        bool found = false;
        for (auto* list : {&waiting_, &active_}) {
            for (const auto& slot : *list) {
                if (slot->request.id == id) {
                    slot->cancelled = true;
                    found = true;
                }
            }
        }
        if (found) {
            return;
        }
        takeEarlyCancel(id); // the expired go, and an earlier cancel for this id
        // At the limit the oldest cancel gives way, so ids that never turn up cannot make the list
        // grow.
        if (earlyCancels_.size() == earlyCancelsKept) {
            earlyCancels_.pop_front();
        }
        earlyCancels_.emplace_back(id, Clock::now());
    });
}

bool LlamaEngine::takeEarlyCancel(const std::string& id) {
    const auto now = Clock::now();
    // Entries are appended as they arrive, so the oldest is in front and the search for expired
    // ones can stop at the first that is still young.
    while (!earlyCancels_.empty() && now - earlyCancels_.front().second > earlyCancelKept) {
        earlyCancels_.pop_front();
    }
    const auto found =
        std::find_if(earlyCancels_.begin(), earlyCancels_.end(), [&](const auto& early) { return early.first == id; });
    if (found == earlyCancels_.end()) {
        return false;
    }
    // A remembered cancel is used up by the first request with its id; a later request with the
    // same id runs normally.
    earlyCancels_.erase(found);
    return true;
}

// The steps of a pass use text_ unchecked once there are requests, so the model has to be present
// before one is run.
bool LlamaEngine::hasGenerationWork() const { return text_ && (!waiting_.empty() || !active_.empty()); }

// A failure that no single request owns ends every request of the pass; the models stay
// loaded and the next pass starts afresh.
void LlamaEngine::generationPass() {
    try {
        for (const auto& slot : active_) {
            if (slot->cancelled) {
                slot->finish(StopReason::cancelled, std::nullopt);
            }
        }
        // Reaped before admission, so the sequences of requests just cancelled can be given out in
        // this same pass.
        reapFinished();
        admitWaiting();
        startPending();
        if (!active_.empty()) {
            decodeStep();
        }
    } catch (const std::exception& error) {
        // Requests in waiting_ are left alone and can be admitted by the next pass.
        endActive(failureText("generation", error), false, errorCodeOf(error));
    }
    reapFinished();
}

void LlamaEngine::endActive(const std::string& error, bool startedOnly, ErrorCode code) {
    for (const auto& slot : active_) {
        // With startedOnly, requests still waiting for room in the context survive; a failed
        // shared decode ends those already started.
        if (slot->started || !startedOnly) {
            slot->finish(StopReason::error, error, code);
        }
    }
}

void LlamaEngine::reapFinished() {
    for (const auto& slot : active_) {
        if (!slot->isFinished) {
            continue;
        }
        // Cleared before its number returns to the free list, because the next request to take the
        // number must not find old tokens there.
        text_->removeSequence(slot->sequence);
        text_->freeSequences.push_back(slot->sequence);
    }
    std::erase_if(active_, [](const auto& slot) { return slot->isFinished; });
}

void LlamaEngine::admitWaiting() {
    while (!waiting_.empty() && !text_->freeSequences.empty()) {
        auto slot = waiting_.front();
        waiting_.erase(waiting_.begin());
        slot->sequence = text_->freeSequences.back();
        text_->freeSequences.pop_back();
        // Goes into active_ even if it is cancelled or its preparation fails: reapFinished looks
        // only there, and the sequence would otherwise never come back.
        active_.push_back(slot);
        if (slot->cancelled) {
            slot->finish(StopReason::cancelled, std::nullopt);
            continue;
        }
        forRequest(*slot, "preparation", [&] { prepare(*slot); });
    }
}

// Reserves prompt plus maxTokens for every started request, so that answers have room to grow to
// their full length. With a context of 8192 and 4000 reserved, a request needing 3000 brings the
// sum to 7000 and starts; one needing 1500 after it would make 8500 and waits.
void LlamaEngine::startPending() {
    std::vector<Slot*> order;
    int64_t used = 0;
    for (const auto& slot : active_) {
        if (slot->isFinished) {
            continue;
        }
        if (slot->started) {
            used += slot->reply.promptTokens + slot->maxTokens;
        }
    }
    // Interactive requests come first, and within each group the order of admission is kept.
    for (bool interactive : {true, false}) {
        for (const auto& slot : active_) {
            if (!slot->isFinished && !slot->started && slot->request.interactive == interactive) {
                order.push_back(slot.get());
            }
        }
    }
    std::vector<Slot*> taken;
    for (Slot* slot : order) {
        const int64_t need = slot->reply.promptTokens + slot->maxTokens;
        if (used + need > text_->contextLength) {
            // Stops instead of trying the next one: a smaller request further back does not
            // overtake one that is waiting for room.
            break;
        }
        used += need;
        taken.push_back(slot);
    }
    for (Slot* slot : taken) {
        forRequest(*slot, "start", [&] { start(*slot); });
    }
}

void LlamaEngine::decodeStep() {
    TokenBatch& batch = *text_->batch;
    batch.clear();
    prepareDrafts();
    for (const auto& slot : active_) {
        if (!slot->next || slot->isFinished) {
            continue;
        }
        // Generated tokens go in before any prompt text, so a long prompt cannot crowd out running
        // answers. At position 100 with three drafts, the token takes 100 and the drafts 101 to
        // 103, while position stays at 101: drafts count only once sampleAndVerify accepts them.
        slot->outputIndex = batch.add(*slot->next, slot->position, slot->sequence, true);
        slot->position += 1;
        slot->next.reset();
        // Tells this output apart from the one at a prompt's end, for which the drafter has
        // nothing to be told.
        slot->verifying = true;
        for (size_t j = 0; j < slot->draft.size(); ++j) {
            slot->draftIndices.push_back(
                batch.add(slot->draft[j], slot->position + static_cast<int32_t>(j), slot->sequence, true));
        }
    }
    for (const auto& slot : active_) {
        if (batch.full()) {
            break;
        }
        if (slot->started && !slot->isFinished && slot->promptLeft() > 0) {
            feedPrompt(*slot);
        }
    }
    if (batch.raw.n_tokens == 0) {
        return;
    }
    if (const auto failure = decodeShared(batch)) {
        endActive(*failure, true);
        return;
    }
    for (const auto& slot : active_) {
        // feedPrompt stops exactly at this position, so the sequence now holds the prefix and
        // nothing after it. Saving comes before the next step adds more.
        if (slot->snapshotAt && *slot->snapshotAt == slot->position) {
            savePrefix(*slot);
            slot->snapshotAt.reset();
        }
        // Slots whose prompt is only partly read asked for no output and have nothing to sample
        // yet.
        if (slot->outputIndex >= 0 && !slot->isFinished) {
            forRequest(*slot, "sampling", [&] { sampleAndVerify(*slot); });
        }
    }
}

// The decode every running request shares, and the drafter's reading of it.
std::optional<std::string> LlamaEngine::decodeShared(TokenBatch& batch) {
    try {
        // llama.cpp gives every step of more than one token the batch threads.
        const bool few = batch.raw.n_tokens <= kFewTokens;
        const int32_t free = text_->freeCores.count();
        // Small steps use a thread count that decodingThreads adapts from measured times; larger
        // ones take the reading threads, as far as cores are free.
        const int32_t threads = few ? text_->decodingThreads.next(free) : std::min(text_->readingThreads, free);
        llama_set_n_threads(text_->context, threads, threads);
        const auto start = Clock::now();
        const int32_t r = llama_decode(text_->context, batch.raw);
        if (r != 0) {
            return "decode failed (" + std::to_string(r) + ")";
        }
        // Only successful small steps are timed, and the drafter's work below is left out of the
        // measurement.
        if (few) {
            text_->decodingThreads.took(threads, secondsSince(start));
        }
        if (text_->spec != nullptr) {
            char* error = nullptr;
            // The drafter reads the same batch directly after the decode, before sampling starts.
            // Its failure is returned like a failed decode and ends all started requests.
            qor_spec_process(text_->spec, &batch.raw, &error);
            checkDrafting(error);
        }
    } catch (const std::exception& error) {
        return failureText("decode", error);
    }
    return std::nullopt;
}

void LlamaEngine::feedPrompt(Slot& slot) {
    TokenBatch& batch = *text_->batch;
    // With 1000 tokens left and 12 of 512 places taken, 500 go in now and the rest in later steps.
    size_t n = std::min(slot.promptLeft(), static_cast<size_t>(batch.capacity - batch.raw.n_tokens));
    if (slot.snapshotAt) {
        // Cut at the snapshot point: from position 100 with a snapshot at 300, at most 200 tokens
        // are read, even if the batch has room.
        n = std::min(n, static_cast<size_t>(std::max(*slot.snapshotAt - slot.position, 0)));
    }
    // Judged after both cuts, so output is requested for the prompt's very last token alone. The
    // caller ensures promptLeft() is above zero, so an n of 0 never passes for the end.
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
}

void LlamaEngine::prepareDrafts() {
    qor_spec_state* spec = text_->spec;
    if (spec == nullptr) {
        return;
    }
    std::vector<Slot*> candidates;
    for (const auto& slot : active_) {
        if (slot->started && slot->next && !slot->isFinished) {
            candidates.push_back(slot.get());
        }
    }
    // One running request that cannot use drafts turns drafting off for all of them in this step.
    if (std::any_of(candidates.begin(), candidates.end(), [](Slot* slot) { return !slot->drafts; })) {
        return;
    }
    const int64_t limit = std::min<int64_t>(candidates.size() == 1 ? 4 : 2, text_->draftTokens);
    std::vector<Slot*> asked;
    for (Slot* slot : candidates) {
        // The one subtracted is the token sampled after the last accepted draft. With maxTokens
        // 100 and 98 generated, one draft is allowed: it can become token 99, and its own output
        // gives token 100.
        const int64_t k = std::min<int64_t>(slot->maxTokens - slot->reply.generatedTokens - 1, limit);
        if (k < 1) {
            continue;
        }
        forRequest(*slot, "drafting", [&] {
            char* error = nullptr;
            qor_spec_ask(spec, slot->sequence, slot->position, *slot->next, static_cast<int32_t>(k), &error);
            checkDrafting(error);
            // Reached only if the ask succeeded; a slot whose ask failed is finished already and
            // gets no draft.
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
        // The clamp turns a negative result into no drafts and keeps the copy within the buffer.
        slot->draft.assign(buffer.begin(), buffer.begin() + std::clamp<int32_t>(r, 0, static_cast<int32_t>(limit)));
    }
}

// Samples from the model's own outputs and keeps drafts for as long as they match. With position
// 101 and drafts A, B, C, sampling A, B, X accepts two: position becomes 103, C is removed from
// there on, and X is left in next to be decoded at 103.
void LlamaEngine::sampleAndVerify(Slot& slot) {
    if (!slot.sampler) {
        return;
    }
    const std::vector<int32_t> drafts = std::move(slot.draft);
    int32_t index = slot.outputIndex;
    slot.outputIndex = -1;
    size_t accepted = 0;
    while (!slot.isFinished) {
        const int32_t token = slot.sampler->sample(index, text_->context);
        accept(slot, token);
        // The size is compared first, so drafts is not read past its end. When every draft
        // matched, this lets one more token be sampled from the last draft's output.
        if (accepted == drafts.size() || drafts[accepted] != token) {
            break;
        }
        // The accepted token was already decoded as a draft; left in next, it would be decoded a
        // second time.
        slot.next.reset();
        index = slot.draftIndices[accepted];
        slot.position += 1;
        accepted += 1;
    }
    if (accepted < drafts.size()) {
        // The rejected drafts were decoded with the rest, and their cells would otherwise occupy
        // the positions of the tokens to come.
        text_->removeSequence(slot.sequence, slot.position);
    }
    if (text_->spec != nullptr && slot.verifying) {
        char* error = nullptr;
        qor_spec_accept(text_->spec, slot.sequence, static_cast<int32_t>(accepted), &error);
        checkDrafting(error);
    }
    slot.reply.draftedTokens += static_cast<int64_t>(drafts.size());
    slot.reply.acceptedTokens += static_cast<int64_t>(accepted);
    slot.verifying = false;
    slot.draft.clear();
    slot.draftIndices.clear();
}

void LlamaEngine::accept(Slot& slot, int32_t token) {
    if (slot.reply.generatedTokens == 0) {
        slot.reply.timeToFirstToken = secondsSince(slot.received);
    }
    // Checked before counting, so the end token is neither counted nor sent.
    if (llama_vocab_is_eog(text_->model->vocab, token)) {
        slot.finish(StopReason::endOfText, std::nullopt);
        return;
    }
    slot.reply.generatedTokens += 1;
    const std::string piece = text_->model->piece(token);
    slot.bytes += piece;
    slot.unsent += piece;
    slot.sampler->noteBytes(piece);
    // A character can be split between tokens. If a piece ends with the first byte of a two-byte
    // character, that byte waits in unsent until the next piece completes it.
    const size_t whole = completeUTF8Length(slot.unsent);
    if (whole > 0) {
        if (slot.onToken) {
            slot.onToken(repairUTF8(slot.unsent.substr(0, whole)));
        }
        slot.unsent.erase(0, whole);
    }
    // Looked at before the length limit, so an answer that trips the watch on its last allowed
    // token ends as repeating.
    if (slot.watch && slot.watch->feed(piece)) {
        slot.finish(StopReason::repeating, std::nullopt);
    } else if (slot.reply.generatedTokens < slot.maxTokens) {
        // Queued for the next decodeStep. The last allowed token is not queued, since nothing will
        // be sampled after it.
        slot.next = token;
    } else {
        slot.finish(StopReason::maxTokens, std::nullopt);
    }
}

} // namespace qor
