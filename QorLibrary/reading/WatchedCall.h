#pragma once

// A streamed model call that a watch of its reply can end early: a small model that begins to go
// round in a loop would otherwise write on to its token cap. The watch sees every piece as it
// streams; once it says the reply loops, the call is stopped and the reply is what was written
// before the loop.

#include "reading/ModelSession.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace qor {

// The pieces of a reply as they stream, and where they start again when the service was lost
// under the request and runs it once more.
struct StreamPieces {
    std::function<void(const std::string& piece)> piece;
    std::function<void()> restart;
};

// One generation, its pieces handed on when there is a handler; gives up with ModelCancelled once
// its stop is requested.
using StreamedGenerate = std::function<GenerateReply(const GenerateRequest&, const StreamPieces&, std::stop_token)>;

// Runs request under withModelDeadline with its pieces shown to watch (pass(piece) is true once the
// reply loops; restart() when the stream begins again; beforeLoop() the text before the loop).
// finished, when given, is applied to a reply that came back. A reply that ended by itself or
// with an error is returned as it is, however often it wrote one line; one the watch saw loop is
// the text before the loop with StopReason::repeating. The caller's own stop still throws
// ModelCancelled.
template <class Watch>
GenerateReply watchedGenerate(Watch& watch, const StreamedGenerate& generate, const GenerateRequest& request,
                              const std::function<void(const std::string&)>& cancel, std::stop_token stop,
                              std::chrono::duration<double> timeout,
                              const std::function<GenerateReply(GenerateReply)>& finished = {}) {
    std::stop_source looped;
    const std::stop_callback forward(stop, [&] { looped.request_stop(); });
    const StreamPieces onPiece{[&](const std::string& piece) {
                                   if (watch.pass(piece)) looped.request_stop();
                               },
                               [&] { watch.restart(); }};
    const auto started = std::chrono::steady_clock::now();
    GenerateReply reply;
    try {
        reply = withModelDeadline(
            request.id, cancel, [&](std::stop_token own) { return generate(request, onPiece, own); },
            looped.get_token(), timeout);
        if (finished) reply = finished(std::move(reply));
        if (reply.error || reply.stop == StopReason::endOfText) return reply;
    } catch (const ModelCancelled&) {
        if (stop.stop_requested() || !watch.beforeLoop()) throw;
        reply.totalSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    if (const std::optional<std::string> beforeLoop = watch.beforeLoop()) {
        reply.text = *beforeLoop;
        reply.stop = StopReason::repeating;
    }
    return reply;
}

} // namespace qor
