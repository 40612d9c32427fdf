/*
 * Builds the generation request that asks a model to list a document's names and the relations
 * between them as JSON. The fixed instructions go in a system message, and the issuer and the
 * document text follow in a user message. The relation keys come from
 * DocumentPeople::predicatePhrases, pass through predicates() into the JSON schema, and the schema
 * travels with the request. Both the key list and the schema are built on first use and then kept.
 */
#include "reading/PeoplePrompt.h"

#include "reading/CardPrompt.h"
#include "people/DocumentPeople.h"
#include "base/ModelText.h"
#include "reading/PageTranscript.h"

namespace qor::PeoplePrompt {

namespace {

// Each entry must carry a role, but the role may be null, so the model can say it knows none
// instead of making one up. The maxItems caps (12, 8, 8 and 16) bound the length of the answer.
const char* const peopleSchemaTemplate =
    R"~({"type":"object","properties":{)~"
    "\n"
    R"~(  "people":{"type":"array","items":{"type":"object","properties":{"name":{"type":"string"},)~"
    "\n"
    R"~(  "role":{"type":["string","null"]}},"required":["name","role"]},"maxItems":12},)~"
    "\n"
    R"~(  "organizations":{"type":"array","items":{"type":"object","properties":{"name":{"type":"string"},)~"
    "\n"
    R"~(  "role":{"type":["string","null"]}},"required":["name","role"]},"maxItems":8},)~"
    "\n"
    R"~(  "places":{"type":"array","items":{"type":"object","properties":{"name":{"type":"string"},)~"
    "\n"
    R"~(  "role":{"type":["string","null"]}},"required":["name","role"]},"maxItems":8},)~"
    "\n"
    R"~(  "relations":{"type":"array","items":{"type":"object","properties":{)~"
    "\n"
    R"~(    "subject":{"type":"string"},"predicate":{"type":"string","enum":[{PREDICATES}]},)~"
    "\n"
    R"~(    "object":{"type":"string"}},"required":["subject","predicate","object"]},)~"
    "\n"
    R"~(    "maxItems":16}},)~"
    "\n"
    R"~( "required":["people","organizations","places","relations"]})~";

} // namespace

// The relation keys are written out by hand here, while the schema's enum is generated from
// predicatePhrases(). A key added or renamed there has to be changed in this text too, or the
// instructions and the enum disagree.
const char* const prompt =
    R"~(You list who and what one personal or business document names, as JSON. Only names printed in the document: never invent one, never a role word without a name ("the cardholder", "patient", "Dear Customer").)~"
    "\n"
    R"~(people: each named person, once, by the fullest form the document prints ("Maren T. Vasko", not "Maren" when both appear), with role: a few words for who they are in this document (account holder, patient, physician, employee, landlord, signer, agent), or null. Not cashiers, servers or sales associates on a receipt, not family words alone (Mom, Grandpa), and not a description standing for someone ("the buyer", "a woman", "the kid").)~"
    "\n"
    R"~(organizations: each company, bank, insurer, employer, clinic, school or agency the document names, once, by its fullest printed form ("Costco Wholesale", not also "Costco"), except the issuer given above the document, with role (employer, insurer, lender, pharmacy) or null. Not card networks or regulators named in fine print (Visa, Mastercard, FDIC, SIPC).)~"
    "\n"
    R"~(places: each property or named place the document is about: a street address as printed on one line, a building, a clinic, a school, with role (home, rental property, service address, garaging address) or null. Not a store's address on a receipt, not a remit-to or return address, not a PO box, and not a city, state or ZIP alone or a generic spot ("the lobby", "room 4").)~"
    "\n"
    R"~(relations: how these connect, only as the document states or plainly shows it. subject and object are names from the lists above or the issuer, written the same way; predicate is one of: works_for (person to organization), account_at (to the bank or firm holding the account), customer_of, patient_of, insured_by, lives_at (person to place), located_at (an organization to its own printed address: letterhead, office or store, never to a customer's service, mailing or garaging address, which is the person's lives_at), spouse_of, family_of, represents (an agent, lawyer or advisor to whom they act for).)~"
    "\n"
    R"~(Empty lists when the document names none.)~";

const std::vector<std::string>& predicates() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (const auto& entry : DocumentPeople::predicatePhrases()) out.push_back(entry.first);
        return out;
    }();
    return keys;
}

// The returned reference stays valid for the life of the program, so callers may hold on to it.
const std::string& schema() {
    static const std::string text = [] {
        std::string out = peopleSchemaTemplate;
        const std::string mark = "{PREDICATES}";
        // The mark must stay in the template: without it find gives npos and replace throws
        // std::out_of_range. The square brackets around the mark belong to the template, so
        // quotedList supplies just what goes between them.
        out.replace(out.find(mark), mark.size(), CardPrompt::quotedList(predicates()));
        return out;
    }();
    return text;
}

GenerateRequest request(const std::string& text, const std::string& issuer) {
    // The prompt speaks of the issuer "given above the document", so this line has to precede the
    // text. With no issuer nothing is put there, not even an empty "Issuer:" label. It is added
    // after the text is cut, so it takes nothing from textLimit.
    const std::string issuerLine = issuer.empty() ? std::string() : "Issuer: " + issuer + "\n\n";
    GenerateRequest request;
    request.id = PageTranscript::requestID();
    request.messages = {
        ChatMessage{"system", prompt},
        ChatMessage{"user", issuerLine + std::string(TextCharacters(text).slice(0, CardPrompt::textLimit))}};
    // A long answer can run into this limit and end in the middle of the JSON;
    // PeopleReply::peopleFromCutReply reads such an answer.
    request.maxTokens = 2048;
    request.jsonSchema = schema();
    request.temperature = 0;
    request.repeatPenalty = 1;
    // The one message counted is the system prompt, which is the same for every document. Anything
    // that varies by document belongs in the user message, or the prefix would differ between
    // requests.
    request.cachedPrefixMessages = 1;
    request.compactJSON = true;
    request.stopOnRepeat = true;
    return request;
}

} // namespace qor::PeoplePrompt
