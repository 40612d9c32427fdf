// The entity model and the name matcher: matching 1,000, 5,000 and 10,000 names on 1, 2, 4 and 8
// threads (the speed-up against one thread in the same run); building the graph of a 10,000-document
// library against its store reads alone; and what one statement naming hundreds of names costs the
// graph build, whose names printed together grow with the square of a document's names.

#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"

#include <entities/EntityMatch.h>
#include <people/DocumentPeople.h>
#include <store/cards/CardStore.h>

#include <chrono>
#include <cstdio>
#include <random>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

// The lengths of these four lists, 16, 12, 10 and 8, are written out as divisors in names() and
// fill(). Shortening a list without changing them would read past its end.
const char* const stems[] = {"Kestrel",   "Harbour",  "Quill",   "Northfield", "Lumière", "Östberg",
                             "Marlow",    "Ashgrove", "Bramble", "Cinder",     "Dunmore", "Elmstead",
                             "Fairhaven", "Glenrock", "Hollis",  "Ivybridge"};
const char* const tails[] = {"Bank",   "Clinic", "Insurance", "Dental",  "Energy",  "Water",
                             "Motors", "Market", "Pharmacy",  "Library", "Council", "Telecom"};
// Robert and Bob, and Elizabeth and Liz, are here so that one person can turn up under a full and
// a short name.
const char* const given[] = {"Pat", "Sam", "Robert", "Bob", "Elizabeth", "Liz", "Zoë", "Jon", "Ana", "Kenji"};
const char* const family[] = {"Moss", "Lefèvre", "Okafor", "Lindqvist", "García", "Nakamura", "Byrne", "Novak"};

// Names with the variants a library really holds: abbreviations, initialisms, typos, titles.
std::vector<EntityItem> names(std::size_t count) {
    // The fixed seed gives the same names in every run, and a smaller set is the beginning of a
    // larger one.
    std::mt19937 random(7);
    std::vector<EntityItem> items;
    for (std::size_t i = 0; i < count; ++i) {
        // One random number makes all choices for an item; dividing before the next remainder
        // picks the second word apart from the first.
        const std::size_t r = random();
        EntityKind kind = EntityKind::organization;
        std::string name;
        if (i % 3 == 0) {
            kind = EntityKind::person;
            // With i = 120 and r = 25 this gives "Dr Liz Okafor 3". The number i / 40 changes
            // every 40 items, so the 13 or 14 people among them share it and near matches stay in
            // small groups instead of running through the whole list.
            name = std::string(r % 5 == 0 ? "Dr " : "") + given[r % 10] + " " + family[(r / 10) % 8] + " " +
                   std::to_string(i / 40);
        } else if (i % 3 == 1) {
            // With i = 121 and r = 28 this gives "Fairhaven Clinic N.A. 2". Twenty organizations
            // in a row share the number i / 60.
            name = std::string(stems[r % 16]) + " " + tails[(r / 16) % 12] + (r % 7 == 0 ? " N.A." : "") + " " +
                   std::to_string(i / 60);
            if (r % 11 == 0) name[1] = 'x'; // a typo
        } else {
            // With r = 411 this gives "12 Quill St". Places carry no group number, so in a long
            // list the same address can come up again.
            kind = EntityKind::place;
            name = std::to_string(1 + r % 200) + " " + stems[(r / 200) % 16] + (r % 2 ? " St" : " Street");
        }
        // People and places get their kind and a colon before the key, organizations the bare key,
        // so equal names of different kinds keep different keys.
        const std::string key =
            (kind == EntityKind::organization ? "" : std::string(rawValue(kind)) + ":") + EntityName::key(name);
        items.push_back({name, {key}, {}, kind, {}, false, key, false});
    }
    return items;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void matching() {
    std::printf("matching (median of 3 runs, 1 run for 10,000; ms; speed-up against 1 thread)\n");
    for (std::size_t count : {1000u, 5000u, 10000u}) {
        // Made once per count and outside the clock, so all four thread counts work on identical
        // items.
        const std::vector<EntityItem> items = names(count);
        double one = 0;
        std::size_t found = 0;
        // One thread has to come first: its median is stored in one, and the later speed-ups
        // divide it by their own times.
        for (std::size_t threads : {1u, 2u, 4u, 8u}) {
            std::vector<double> times;
            for (int run = 0; run < (count >= 10000 ? 1 : 3); ++run) {
                const auto start = Clock::now();
                // The number of suggestions is kept from the last run and printed, which shows
                // whether the thread count changed the result.
                found = EntityMatch::suggestions(items, {}, nullptr, threads).size();
                times.push_back(msSince(start));
            }
            const double ms = median(times);
            if (threads == 1) one = ms;
            std::printf("  %5zu names, %zu threads: %9.1f ms  x%.2f  (%zu suggestions)\n", count, threads, ms, one / ms,
                        found);
        }
    }
}

// One saved document per id with an issuer, its names mentioned and one stated relation.
void fill(BenchLibrary& library, int documents, int crowd) {
    // One transaction holds all the inserts, which spares a commit for every statement over 10,000
    // documents.
    library.database->transaction([&](const SQLConnection& c) {
        std::mt19937 random(11);
        // Returns the id of an entity, adding it if needed. The insert does nothing for an entity
        // that is already there, so the id is looked up by kind and key instead of being taken
        // from the insert. The kind must be one that entityKind knows, as its result is used
        // unchecked.
        const auto entity = [&](const std::string& kind, const std::string& name) {
            const EntityKind k = *entityKind(kind);
            const std::string key = DocumentPeople::nameKey(name, k);
            c.execute("INSERT OR IGNORE INTO entities (kind, name, name_key, created_at) VALUES (?1, ?2, ?3, 0)",
                      {kind, name, key});
            return *c.query("SELECT id FROM entities WHERE kind = ?1 AND name_key = ?2", {kind, key})[0][0].intValue();
        };
        for (int d = 1; d <= documents; ++d) {
            // Document 35 gets stems[3] and tails[2], "Northfield Insurance". The issuers repeat
            // after 16 * 12 = 192 documents, so each has about 52 of the 10,000.
            const std::string issuer = std::string(stems[d % 16]) + " " + tails[(d / 16) % 12];
            c.execute("INSERT INTO documents (id, sha256, name, bytes, status, added_at, updated_at)\n"
                      "VALUES (?1, ?2, 'doc.pdf', 1, 'saved', 0, 0)",
                      {d, "doc" + std::to_string(d)});
            c.execute("INSERT INTO cards (document_id, type, date, total_cents, issuer, title, summary, key_numbers, "
                      "seconds) VALUES (?1, 'receipt', '2025-03-05', 100, ?2, '', '', '[]', 0)",
                      {d, issuer});
            const std::int64_t org = entity("organization", issuer);
            // Ten given names, eight family names and 250 numbers allow 20,000 people, so many of
            // them appear in more than one document.
            const std::int64_t a = entity("person", std::string(given[random() % 10]) + " " + family[random() % 8] +
                                                        " " + std::to_string(random() % 250));
            const std::int64_t b = entity("person", std::string(given[random() % 10]) + " " + family[random() % 8] +
                                                        " " + std::to_string(random() % 250));
            c.execute("INSERT OR IGNORE INTO entity_mentions VALUES (?1, ?2, 'account holder')", {a, d});
            // The two draws can hit the same person, whose second mention would repeat the first;
            // OR IGNORE lets the fill go on.
            c.execute("INSERT OR IGNORE INTO entity_mentions VALUES (?1, ?2, NULL)", {b, d});
            c.execute("INSERT OR IGNORE INTO entity_mentions VALUES (?1, ?2, NULL)", {org, d});
            c.execute("INSERT OR IGNORE INTO entity_relations VALUES (?1, 'spouse_of', ?2, ?3)", {a, b, d});
        }
        // One statement that prints a crowd of names.
        for (int n = 0; n < crowd; ++n)
            c.execute("INSERT OR IGNORE INTO entity_mentions VALUES (?1, 1, NULL)",
                      {entity("person", "Crowd Member " + std::to_string(n))});
    });
}

void graphBuild() {
    std::printf("graph of 10,000 documents (median of 5 runs, ms)\n");
    // The crowd is added to document 1, which already names its issuer and up to two people. With
    // 1,000 more that makes up to 1,003 names, or 1003 * 1002 / 2 = 502,503 possible pairs.
    for (int crowd : {0, 100, 300, 1000}) {
        // Every crowd size gets its own library under its own name, so no names are left over from
        // the size before.
        BenchLibrary library("entities-" + std::to_string(crowd));
        fill(library, 10000, crowd);
        std::vector<double> reads, loads, builds;
        std::size_t pairs = 0, items = 0;
        for (int run = 0; run < 5; ++run) {
            auto start = Clock::now();
            const EntityGraph::Reads read = EntityGraph::read(*library.store);
            reads.push_back(msSince(start));
            start = Clock::now();
            // Works from the finished reads, so this time is the building without the reading. The
            // load below is timed separately, from the store to the finished graph.
            const EntityGraph built = EntityGraph::built(read);
            builds.push_back(msSince(start));
            start = Clock::now();
            const EntityGraph loaded = EntityGraph::load(*library.store);
            loads.push_back(msSince(start));
            // Taken from the last run; all five runs load the same unchanged library.
            pairs = loaded.together.size(), items = loaded.items.size();
        }
        std::printf(
            "  one document naming %4d more: reads %7.1f  build %7.1f  load %7.1f  load/reads x%.2f  (%zu names, "
            "%zu pairs printed together)\n",
            crowd, median(reads), median(builds), median(loads), median(loads) / median(reads), items, pairs);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string only = argc > 1 ? argv[1] : "";
    // The argument "matching" or "graph" picks one part; without an argument, or with any other
    // word, both run.
    if (only != "graph") matching();
    if (only != "matching") graphBuild();
}
