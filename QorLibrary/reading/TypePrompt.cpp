/*
 * Builds the two classification requests, one for a page image and one for a document's text, and
 * reads their JSON replies back. The prompts and schemas are assembled once from
 * DocumentCard::documentTypes(), kept in function-local statics and shared by later requests.
 * Replies are checked against that same list, so question, schema and check stay in step when a
 * type is added. A reply that fails a check gives no value rather than an exception or a partial
 * answer.
 */
#include "reading/TypePrompt.h"

#include "cards/DocumentCard.h"
#include "reading/CardPrompt.h"
#include "base/ModelText.h"
#include "reading/PageTranscript.h"

#include <nlohmann/json.hpp>

namespace qor::TypePrompt {

using CardPrompt::quotedList;

namespace {

// The order of these pairs does not reach the model: typeQuestion() walks
// DocumentCard::documentTypes() and looks each name up here. A key must therefore match its listed
// type exactly.
const std::vector<std::pair<std::string, std::string>>& describedTypes() {
    static const std::vector<std::pair<std::string, std::string>> types{
        {"receipt", "a store, restaurant or service receipt for a purchase already paid, or a refund or return slip"},
        {"invoice", "an invoice asking to be paid for goods or work"},
        {"quote", "a quote or estimate of the price for goods or work not yet bought"},
        {"bank_statement", "a checking or savings account statement"},
        {"card_statement", "a credit card statement"},
        {"investment_statement", "a brokerage, fund, IRA or 401(k) account statement"},
        {"account_statement", "a balance-forward statement or account summary that is not from a bank or credit card"},
        {"utility_bill", "a bill for electricity, gas, water, sewer, trash, internet or phone service"},
        {"tax_document", "a tax bill or tax form, including a county or city property or vehicle tax bill"},
        {"insurance", "an insurance policy, its declarations, a claim or an insurance ID card"},
        {"medical", "a medical record, test result or health report"},
        {"vehicle_title", "a vehicle title or registration"},
        {"letter", "a typed letter addressed to someone"},
        {"notice", "a notice or letter that asks nothing of the reader and records no payment or purchase"},
        {"handwritten_note", "handwritten notes or a handwritten card"},
        {"academic_paper", "a scientific or academic paper or article, or a page of one"},
        {"financial_report", "a company's annual report, 10-K or financial statements, never a bill"},
        {"pay_stub", "a pay stub or salary statement"},
        {"legal", "a contract, lease, agreement, court paper or legal notice"},
        {"government_form", "a government application or form to fill in"},
        {"id_document", "a driver's license, passport or other identity card (an insurance card is insurance)"},
        {"other", "only a photo, a blank page or a document no other type fits"},
    };
    return types;
}

// Both arguments are pasted in as raw JSON. required is a comma-separated run of quoted names, and
// more must be empty or begin with a comma, because it follows the document_type property
// directly. The closing braces end the properties and then the root object.
std::string schemaWith(const char* required, const std::string& more) {
    return std::string(R"({"type":"object","required":[)") + required + R"(],"properties":{"document_type":)" +
           typeSchema() + more + "}}";
}

const std::string& retypeSchema() {
    static const std::string text = schemaWith(R"("document_type")", "");
    return text;
}

const std::string& pageSchema() {
    static const std::string text =
        schemaWith(R"("document_type","has_handwriting","is_document")",
                   R"(,"has_handwriting":{"type":"boolean"},"is_document":{"type":"boolean"})");
    return text;
}

// A request gets its own id, while the system text stays identical from call to call. cachedPrefix
// counts the leading messages marked as a cached prefix: 1 covers the system message alone, 0
// marks none.
GenerateRequest question(const std::string& system, std::string user, std::int64_t maxTokens, const std::string& schema,
                         std::int64_t cachedPrefix) {
    GenerateRequest request;
    request.id = PageTranscript::requestID();
    request.messages = {ChatMessage{"system", system}, ChatMessage{"user", std::move(user)}};
    request.maxTokens = maxTokens;
    request.jsonSchema = schema;
    request.temperature = 0;
    request.repeatPenalty = 1;
    request.cachedPrefixMessages = cachedPrefix;
    return request;
}

// Malformed JSON throws inside parse and falls through to the empty result. Valid JSON that is no
// object, such as [1,2], ends there too, so callers can look up members directly.
std::optional<nlohmann::json> object(std::string_view reply) {
    try {
        nlohmann::json value = nlohmann::json::parse(reply);
        if (value.is_object()) return value;
    } catch (const nlohmann::json::exception&) {}
    return std::nullopt;
}

// The string check comes before get, which would throw on a number or null. The comparison is
// exact, so "Invoice" is refused although "invoice" is listed.
std::optional<std::string> listedType(const nlohmann::json& answer) {
    const auto type = answer.find("document_type");
    if (type == answer.end() || !type->is_string()) return std::nullopt;
    const auto& types = DocumentCard::documentTypes();
    if (std::find(types.begin(), types.end(), type->get<std::string>()) == types.end()) return std::nullopt;
    return type->get<std::string>();
}

// Both keys are present whichever way the answer went; a yes gives true 1.0 and false 0.0.
std::map<std::string, double> yesNo(bool yes) { return {{"true", yes ? 1.0 : 0.0}, {"false", yes ? 0.0 : 1.0}}; }

} // namespace

const std::map<std::string, std::string>& typeDescriptions() {
    static const std::map<std::string, std::string> map(describedTypes().begin(), describedTypes().end());
    return map;
}

const DocumentKinds& recheckTypes() {
    static constexpr DocumentKinds types{DocumentKind::other, DocumentKind::financialReport};
    return types;
}

// A listed type without a description is still offered, with its own name in the brackets, so a
// gap in the table does not remove a choice that the schema allows.
const std::string& typeQuestion() {
    static const std::string text = [] {
        std::string out = "Which type of document is this? The types: ";
        for (std::size_t i = 0; i < DocumentCard::documentTypes().size(); ++i) {
            const std::string& type = DocumentCard::documentTypes()[i];
            const auto description = typeDescriptions().find(type);
            out += (i ? "; " : "") + type + " (" +
                   (description == typeDescriptions().end() ? type : description->second) + ")";
        }
        return out + ".";
    }();
    return text;
}

const std::string& retypePrompt() {
    static const std::string text = typeQuestion() + " Answer as JSON.";
    return text;
}

const std::string& pagePrompt() {
    static const std::string text =
        typeQuestion() + " has_handwriting: is any of the writing handwritten, " +
        "even a single mark, signature or note? is_document: is this a page of a document, not " +
        "a photo, blank page or junk? Answer as JSON.";
    return text;
}

const std::string& typeSchema() {
    static const std::string text = R"({"type":"string","enum":[)" + quotedList(DocumentCard::documentTypes()) + "]}";
    return text;
}

// The cut is at 6000 characters, not bytes, so a multi-byte letter is not split: 10,000 two-byte
// letters leave 12,000 bytes.
GenerateRequest retypeRequest(const std::string& text) {
    return question(retypePrompt(), std::string(TextCharacters(text).slice(0, 6000)), 32, retypeSchema(), 1);
}

GenerateRequest pageRequest(const Bytes& image) {
    GenerateRequest request = question(pagePrompt(), "Classify this document page.", 48, pageSchema(), 0);
    request.image = image;
    return request;
}

// All three members must be present and of the right kind. The checks for end() stand before the
// ones that dereference, and a quoted "true" is no boolean. The model gives no probabilities, so
// the chosen type gets 1.0 and the other types are left out of the map.
std::optional<ClassifierAnswers> pageAnswers(std::string_view reply) {
    const auto answer = object(reply);
    if (!answer) return std::nullopt;
    const auto type = listedType(*answer);
    const auto handwriting = answer->find("has_handwriting");
    const auto document = answer->find("is_document");
    if (!type || handwriting == answer->end() || !handwriting->is_boolean() || document == answer->end() ||
        !document->is_boolean())
        return std::nullopt;
    return ClassifierAnswers{{"document_type", {{*type, 1.0}}},
                             {"has_handwriting", yesNo(handwriting->get<bool>())},
                             {"is_document", yesNo(document->get<bool>())}};
}

// Only document_type is looked at; further members in the reply do no harm.
std::optional<std::string> retype(std::string_view reply) {
    const auto answer = object(reply);
    if (!answer) return std::nullopt;
    return listedType(*answer);
}

} // namespace qor::TypePrompt
