#pragma once

// Model-written documents from a notebook's sources: reports in six formats, mind maps, tables, and
// the material all studio prompts share: the sources as marked, numbered blocks within a token budget.
// Calls block the calling thread; a requested stop ends a job with ModelCancelled.

#include "answers/Asker.h"
#include "records/Notebook.h"
#include "records/ReadingReceipt.h"
#include "studio/StudioTable.h"

#include <services/GenerationMessages.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

class NotebookStudio {
public:
    enum class ReportFormat { briefing, studyGuide, blogPost, faq, timeline, custom };

    struct Made {
        std::string title;
        std::string text;
        std::vector<SourceRead> reading;
        std::int64_t calls = 1;
        bool operator==(const Made&) const = default;
    };

    struct Material {
        std::string text;
        std::vector<SourceRead> reading;
        std::vector<std::string> sources; // each source's full text
    };

    static constexpr std::int64_t materialTokens = 15000;
    static constexpr std::size_t preferenceCharacters = 5000;

    explicit NotebookStudio(Asker asker) : asker_(std::move(asker)) {}

    Made report(ReportFormat format, const std::string& preference, const std::vector<NotebookSource>& sources,
                const std::function<void(const std::string&)>& onLine, std::stop_token stop = {}) const;
    Made mindMap(const std::vector<NotebookSource>& sources, std::stop_token stop = {}) const;
    // The sources within the budget: whole when they fit, else cut by fair shares, or with a query the
    // passages a search for it ranks best. A cancellation of that search ends the job; any other
    // failure of it leaves the fair shares.
    Material material(const std::vector<NotebookSource>& sources, const std::string& marker,
                      const std::string& query = {}, std::stop_token stop = {}) const;
    // Room for the chat template's words around each message of a prompt.
    static constexpr std::int64_t templateTokens = 16;
    // A continuation is sent only when the context leaves its reply at least this many tokens.
    static constexpr std::int64_t leastContinuationTokens = 512;

    // The request's prompt in tokens: its messages counted, templateTokens more for each.
    std::int64_t promptTokens(const GenerateRequest& request, std::stop_token stop) const;
    // One to three passes, continued while the model stops at its length limit and the session's
    // context leaves room for more; each pass's reply is held within that context. A pass that
    // starts to go round in a loop is stopped there, its last reply marked repeating, and not
    // continued. onLine gets whole lines, without the prompt's tags.
    std::pair<std::string, std::vector<GenerateReply>>
    writeReport(const GenerateRequest& request, const std::function<void(const std::string&)>& onLine,
                std::stop_token stop) const;

    // The title and the table, written by a StudioTableWriter; onProgress gets the sources finished
    // and the number of sources.
    std::pair<std::string, TableData> table(const std::string& request, const std::vector<NotebookSource>& sources,
                                            const std::function<void(std::size_t, std::size_t)>& onProgress,
                                            std::stop_token stop = {}) const;

    const Asker& asker() const { return asker_; }

private:
    Asker asker_;
};

std::string rawValue(NotebookStudio::ReportFormat format);
std::optional<NotebookStudio::ReportFormat> reportFormat(std::string_view rawValue);

namespace Studio {

// "SOURCE-" and eight characters of a fresh UUID.
std::string sourceMarker();
std::string instructionGuard(const std::string& marker);
// A request of the studio: fresh id, no cached prefix, repeat penalty 1.
GenerateRequest request(std::vector<ChatMessage> messages, std::int64_t maxTokens, float temperature);
// The reply's text; ModelCancelled for a cancelled reply, PageReadError "<job>: <error>" for an error.
std::string replyText(const GenerateReply& reply, const std::string& job);
std::string cleanedStudioText(const std::string& text);
std::string studioTitle(const std::string& text, const std::string& fallback);
std::string withCitedSources(const std::string& text, const std::vector<NotebookSource>& sources);
std::string withLengthNote(const std::string& text, const GenerateReply& reply);

} // namespace Studio

} // namespace qor
