/*
 * Turns page elements and snapshots into JSON and back. Both readers of text go through decoded,
 * which turns unparsable text, a value that is no object, or a failed read into none. The to_json
 * and from_json hooks give nlohmann's own get<>() the same coding, but there a failed read throws.
 */
#include "agent/AgentSnapshot.h"

namespace qor {
namespace {

using SnapshotJson = nlohmann::json;

// at() throws on a missing key and get() on a wrong type, so the five plain fields are required;
// keys it doesn't know are ignored.
AgentElement elementFrom(const SnapshotJson& json) {
    AgentElement element;
    element.ref = json.at("ref").get<std::int64_t>();
    element.tag = json.at("tag").get<std::string>();
    element.type = json.at("type").get<std::string>();
    element.label = json.at("label").get<std::string>();
    element.hint = json.at("hint").get<std::string>();
    const auto href = json.find("href");
    // A missing href and a null one both read as none, while any other value that is no string
    // throws.
    if (href != json.end() && !href->is_null()) element.href = href->get<std::string>();
    return element;
}

// Read is given the parsed object and may throw the library's exceptions; its return type decides
// what the optional holds.
template <typename Read>
auto decoded(const std::string& text, Read read) -> std::optional<decltype(read(SnapshotJson()))> {
    // With exceptions off, bad syntax comes back as a discarded value, which the next line tests.
    const SnapshotJson json = SnapshotJson::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    try {
        return read(json);
    } catch (const SnapshotJson::exception&) {
        return std::nullopt;
    }
}

} // namespace

nlohmann::json toJson(const AgentElement& element) {
    SnapshotJson json = {{"ref", element.ref},
                         {"tag", element.tag},
                         {"type", element.type},
                         {"label", element.label},
                         {"hint", element.hint}};
    // An element without a link leaves the key out instead of writing null.
    if (element.href) json["href"] = *element.href;
    return json;
}

nlohmann::json toJson(const AgentSnapshot& snapshot) {
    SnapshotJson elements = SnapshotJson::array();
    for (const AgentElement& element : snapshot.elements) elements.push_back(toJson(element));
    return {{"url", snapshot.url},
            {"title", snapshot.title},
            {"text", snapshot.text},
            {"elements", elements},
            {"captcha", snapshot.captcha}};
}

std::optional<AgentElement> agentElementFromJSON(const std::string& text) { return decoded(text, elementFrom); }

std::optional<AgentSnapshot> agentSnapshotFromJSON(const std::string& text) {
    // get<>() finds the from_json below by its argument type.
    return decoded(text, [](const SnapshotJson& json) { return json.get<AgentSnapshot>(); });
}

void to_json(SnapshotJson& json, const AgentElement& element) { json = toJson(element); }

void from_json(const SnapshotJson& json, AgentElement& element) { element = elementFrom(json); }

void to_json(SnapshotJson& json, const AgentSnapshot& snapshot) { json = toJson(snapshot); }

void from_json(const SnapshotJson& json, AgentSnapshot& snapshot) {
    snapshot.url = json.at("url").get<std::string>();
    snapshot.title = json.at("title").get<std::string>();
    snapshot.text = json.at("text").get<std::string>();
    // The target may already hold elements, which would otherwise stay in front of the new ones.
    snapshot.elements.clear();
    for (const SnapshotJson& element : json.at("elements")) {
        // This is an exception decoded catches, so one bad element makes the whole snapshot
        // unreadable.
        if (!element.is_object()) throw SnapshotJson::type_error::create(302, "an element is no object", &element);
        snapshot.elements.push_back(elementFrom(element));
    }
    snapshot.captcha = json.at("captcha").get<bool>();
}

} // namespace qor
