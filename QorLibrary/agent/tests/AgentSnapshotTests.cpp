/*
 * Checks that a snapshot survives the trip to JSON and back, by the text reader and by nlohmann's
 * get<>(), and that malformed JSON gives none instead of an exception. Elements are tried on their
 * own first, then whole snapshots with one broken key.
 */
#include <agent/AgentSnapshot.h>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

TEST(AgentSnapshot, ThePageScriptsJSONReadsBackAsTheSnapshot) {
    const AgentSnapshot page{"https://bank.example/konto?x=1",
                             "Kontoübersicht",
                             "Saldo 3.018,44 €",
                             {{0, "a", "", "Kontoauszüge", "nav", "https://bank.example/docs"},
                              {1, "input", "password", "Passwort", "pw current-password", std::nullopt}},
                             true};
    const std::string json = toJson(page).dump();
    // The second element has no link, so its key must be absent from the text.
    EXPECT_EQ(json.find("\"href\":null"), std::string::npos);
    EXPECT_EQ(agentSnapshotFromJSON(json), page);
    EXPECT_EQ(nlohmann::json::parse(json).get<AgentSnapshot>(), page);

    // The closing brace is left off so that each row can add its own ending.
    const std::string element = R"({"ref":0,"tag":"a","type":"","label":"Go","hint":"")";
    struct Case {
        std::string json;
        bool readable;
    } cases[] = {
        {element + R"(,"href":null})", true},
        {element + R"(,"href":"/x","extra":[1]})", true},
        {element + "}", true},
        {R"({"ref":"0","tag":"a","type":"","label":"Go","hint":""})", false},
        {R"({"tag":"a","type":"","label":"Go","hint":""})", false},
        {element + R"(,"href":7})", false},
        {"null", false},
        {"[]", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(agentElementFromJSON(c.json).has_value(), c.readable) << c.json;
    EXPECT_EQ(agentElementFromJSON(element + R"(,"href":null})")->href, std::nullopt);
    // In turn: an element that is no object, a flag written as text, and no list of elements.
    for (const char* snapshot : {R"({"url":"u","title":"","text":"","elements":[1],"captcha":false})",
                                 R"({"url":"u","title":"","text":"","elements":[],"captcha":"no"})",
                                 R"({"url":"u","title":"","text":"","captcha":false})"})
        EXPECT_EQ(agentSnapshotFromJSON(snapshot), std::nullopt) << snapshot;
}

} // namespace
} // namespace qor::test
