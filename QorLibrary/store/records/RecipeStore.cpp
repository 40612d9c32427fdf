// Web-agent recipes, one per host, and the hosts the agent may visit.

#include "store/records/RecipeStore.h"
#include "base/StoreTime.h"

namespace qor {

// Stores web-agent recipes as JSON in fetch_recipes and the approved hosts in fetch_hosts, both
// looked up by host. Saving or deleting a recipe leaves the host list alone, while removeHost
// clears both tables. Changes to the host list run in custodyTransaction, whose callback returns
// the custody events that belong to the change. An empty list means nothing changed there.
RecipeStore::RecipeStore(StoreCore& core) : core_(core) {}

void RecipeStore::saveRecipe(const AgentRecipe& recipe) {
    const std::string json = recipeJSON(recipe);
    core_.database().withConnection([&](const SQLConnection& c) {
        // Saving again for a host replaces its row and renews updated_at, which moves the recipe
        // to the front of fetchRecipes.
        c.execute("INSERT OR REPLACE INTO fetch_recipes (host, recipe, updated_at) VALUES (?1, ?2, ?3)",
                  {recipe.host, json, secondsSince1970()});
    });
}

void RecipeStore::deleteRecipe(const std::string& host) {
    core_.database().withConnection(
        [&](const SQLConnection& c) { c.execute("DELETE FROM fetch_recipes WHERE host = ?1", {host}); });
}

std::optional<AgentRecipe> RecipeStore::recipe(const std::string& host) {
    const SQLRows rows = core_.database().withConnection(
        [&](const SQLConnection& c) { return c.query("SELECT recipe FROM fetch_recipes WHERE host = ?1", {host}); });
    if (rows.empty()) return std::nullopt;
    const auto text = rows[0][0].textValue();
    // A host with no row, a null text and JSON that recipeFromJSON turns down all give nullopt, so
    // the caller can't tell them apart.
    return text ? recipeFromJSON(*text) : std::nullopt;
}

std::vector<AgentRecipe> RecipeStore::fetchRecipes() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT recipe FROM fetch_recipes ORDER BY updated_at DESC, host");
    });
    std::vector<AgentRecipe> list;
    // Rows that yield no recipe are passed over, so the list can be shorter than the table.
    for (const SQLRow& row : rows)
        if (const auto text = row[0].textValue())
            if (auto recipe = recipeFromJSON(*text)) list.push_back(std::move(*recipe));
    return list;
}

std::vector<std::string> RecipeStore::fetchHosts() {
    const SQLRows rows = core_.database().withConnection(
        [](const SQLConnection& c) { return c.query("SELECT host FROM fetch_hosts ORDER BY host"); });
    std::vector<std::string> hosts;
    for (const SQLRow& row : rows)
        if (auto host = row[0].textValue()) hosts.push_back(std::move(*host));
    return hosts;
}

void RecipeStore::removeHost(const std::string& host) {
    core_.custodyTransaction([&](const SQLConnection& c) {
        // RETURNING gives back the deleted row, so a non-empty result means the host was on the
        // list.
        const bool removed = !c.query("DELETE FROM fetch_hosts WHERE host = ?1 RETURNING host", {host}).empty();
        // The recipe of "www.name" given also goes under "name"; the other way round it stays.
        c.execute("DELETE FROM fetch_recipes WHERE host = ?1 OR (?1 LIKE 'www.%' AND host = substr(?1, 5))", {host});
        std::vector<CustodyEvent> events;
        // Removing a host that wasn't listed still deletes its recipe but yields no event.
        if (removed) events.push_back({"site_removed", std::nullopt, {}, std::nullopt});
        return events;
    });
}

void RecipeStore::approveHosts(const std::vector<std::string>& hosts) {
    core_.custodyTransaction([&](const SQLConnection& c) {
        std::int64_t count = 0;
        for (const std::string& host : hosts) {
            if (host.empty()) continue;
            // RETURNING gives a row for an insert and none for an ignored duplicate, so count
            // holds only newly approved hosts. With "b" already approved, the input "a", "", "a",
            // "b" gives 1.
            count += static_cast<std::int64_t>(
                c.query("INSERT OR IGNORE INTO fetch_hosts (host, approved_at) VALUES (?1, ?2) RETURNING host",
                        {host, secondsSince1970()})
                    .size());
        }
        std::vector<CustodyEvent> events;
        // One event covers the whole call and carries the number of new hosts, not their names.
        if (count > 0)
            events.push_back({"sites_approved", std::nullopt, {{"count", std::to_string(count)}}, std::nullopt});
        return events;
    });
}

} // namespace qor
