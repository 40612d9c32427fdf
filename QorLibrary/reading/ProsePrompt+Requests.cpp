/*
 * Builds the model requests that rewrite a document's page texts as Markdown, and picks the prompt
 * for each. A document type goes through flavor() to a Flavor, which settles both the system
 * prompt and the token figure request() uses. A document too long for one request is first cut by
 * parts(), and each cut is sent with a Part that tells the model which pages it holds. Parts are
 * told to write no document header, so headerRequest() comes after them and works from the
 * Markdown they gave.
 */
#include "reading/StatementPrompt.h"
#include "base/DocumentKind.h"
#include "base/ModelText.h"
#include "reading/PageTranscript.h"
#include "reading/ProsePrompt.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <set>

namespace qor {

namespace {

using Digest = std::array<unsigned char, 32>;

Digest sha256(const void* bytes, std::size_t size) {
    Digest digest{};
    unsigned int length = 0;
    EVP_Digest(bytes, size, digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

} // namespace

// The marker depends on the text and prefix alone, so the same document gives the same prompt each
// time. Six digest bytes become letters by their remainder: 0 gives A, 27 gives B, 255 gives V.
std::string markerID(const std::string& text, const std::string& prefix) {
    static const char* const letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    Digest digest = sha256(text.data(), text.size());
    for (;;) {
        std::string candidate = prefix;
        for (std::size_t i = 0; i < 6; ++i) candidate += letters[digest[i] % 26];
        // The marker must be absent from the text, or a line of the document could end its own
        // block early. On a clash the digest is hashed again and six new letters are drawn.
        if (text.find(candidate) == std::string::npos) return candidate;
        digest = sha256(digest.data(), digest.size());
    }
}

namespace ProsePrompt {

const char* rawValue(Flavor flavor) {
    switch (flavor) {
    case Flavor::receipt:
        return "receipt";
    case Flavor::financial:
        return "financial";
    case Flavor::standard:
        break;
    }
    return "default";
}

std::optional<Flavor> flavorNamed(const std::string& raw) {
    for (Flavor flavor : {Flavor::receipt, Flavor::financial, Flavor::standard})
        if (raw == rawValue(flavor)) return flavor;
    return std::nullopt;
}

// A missing type and a type not listed both fall back to the standard flavor, so a new financial
// type gets the financial prompt only once it is added to this set.
Flavor flavor(const std::optional<std::string>& type) {
    static const std::set<std::string> financial{
        "bank_statement", "card_statement", "investment_statement", "invoice", "utility_bill",     "pay_stub",
        "tax_document",   "insurance",      "financial_report",     "quote",   "account_statement"};
    if (!type) return Flavor::standard;
    if (*type == DocumentKind::receipt) return Flavor::receipt;
    return financial.contains(*type) ? Flavor::financial : Flavor::standard;
}

const std::string& systemPrompt(Flavor flavor) {
    switch (flavor) {
    case Flavor::receipt:
        return receiptPrompt();
    case Flavor::financial:
        return financialPrompt();
    case Flavor::standard:
        break;
    }
    return documentPrompt();
}

std::string Part::instruction(std::int64_t pageCount) const {
    const std::string range = "pages " + std::to_string(first + 1) + " to " + std::to_string(first + pageCount) +
                              " of " + std::to_string(pages);
    std::string text = "This text is " + range +
                       " of a document written in parts. Write no `##` document header and no bold summary "
                       "sentence: they are written afterwards from the whole document. Never mention parts or page "
                       "ranges.";
    if (first != 0)
        text += " The first part holds the identity section (institution, holder, account, period): leave it out and "
                "write only the sections these pages print.";
    return text;
}

std::vector<std::vector<std::string>> parts(const std::vector<std::string>& pages, std::size_t limit) {
    std::vector<std::vector<std::string>> result;
    std::vector<std::string> current;
    std::size_t length = 0;
    for (const auto& page : pages) {
        const TextCharacters characters(page);
        const std::size_t size = std::min(characters.size(), pageLimit);
        // The check for an empty part lets a page longer than the limit through as a part of its
        // own. Without it, such a first page would push an empty part into the result.
        if (!current.empty() && length + size > limit) {
            result.push_back(std::move(current));
            current.clear();
            length = 0;
        }
        current.emplace_back(characters.size() > pageLimit ? std::string(characters.slice(0, pageLimit)) : page);
        length += size;
    }
    if (!current.empty()) result.push_back(std::move(current));
    return result;
}

GenerateRequest request(const std::vector<std::string>& pages, Flavor flavor, const std::optional<Part>& part,
                        const std::optional<std::string>& draft, const std::optional<std::string>& correction) {
    const std::int64_t first = part ? part->first : 0;
    std::string document;
    for (std::size_t i = 0; i < pages.size(); ++i)
        document += (i ? "\n\n" : "") + std::string("### Page ") +
                    std::to_string(first + static_cast<std::int64_t>(i) + 1) + "\n" + pages[i];
    const std::string marker = markerID(document, "DOC-");
    const std::string partLine =
        part ? "\n\n" + part->instruction(static_cast<std::int64_t>(pages.size())) : std::string();

    GenerateRequest request;
    request.id = PageTranscript::requestID();
    request.messages = {
        ChatMessage{"system", systemPrompt(flavor)},
        ChatMessage{"user", "Document text:\n<" + marker + ">\n" + document + "\n</" + marker + ">" + partLine}};
    // A correction round needs both the draft and the complaint: the model sees its own earlier
    // answer as the assistant's turn, then what to mend. With only one of them the request stays a
    // first attempt.
    if (draft && correction) {
        request.messages.push_back(ChatMessage{"assistant", *draft});
        request.messages.push_back(ChatMessage{"user", *correction + "\nRewrite the whole Markdown with these fixed."});
    }
    request.maxTokens = restatingTokens(document, flavor == Flavor::financial ? 8192 : 4096);
    request.temperature = 0;
    request.repeatPenalty = 1;
    request.cachedPrefixMessages = 1;
    return request;
}

GenerateRequest headerRequest(const std::string& body) {
    GenerateRequest request;
    request.id = PageTranscript::requestID();
    // Transaction lines are taken out before the text is cut to size, so they use up none of the
    // 24000 allowed.
    request.messages = {ChatMessage{"system", headerPrompt()},
                        ChatMessage{"user", headAndTail(StatementPrompt::withoutTransactionLines(body), 24000)}};
    request.maxTokens = 512;
    request.temperature = 0;
    request.repeatPenalty = 1;
    request.cachedPrefixMessages = 1;
    return request;
}

} // namespace ProsePrompt

} // namespace qor
