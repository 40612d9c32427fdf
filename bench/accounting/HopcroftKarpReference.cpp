// A plain Hopcroft-Karp maximum matching over the same edges as statement coverage (equal amounts,
// days at most 3 apart), to compare the coverage matcher's time with:
//   bench_hopcroft_karp [bank lines] [statement lines]
#include "bench/accounting/CoverageData.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <queue>

namespace {

using Edges = std::vector<std::vector<std::size_t>>;

// Statement lines are first grouped by amount, so a bank line is compared only with those of equal
// cents. Entry i lists indexes into data.statement in ascending order.
Edges edgesOf(const qor::bench::CoverageData& data) {
    std::map<std::int64_t, std::vector<std::size_t>> byCents;
    for (std::size_t c = 0; c < data.statement.size(); ++c) byCents[data.statement[c].cents].push_back(c);
    Edges edges(data.bank.size());
    for (std::size_t i = 0; i < data.bank.size(); ++i) {
        const auto d = qor::dayNumber(data.bank[i].date);
        const auto group = byCents.find(data.bank[i].cents);
        // A bank line without a day number or an equal amount keeps its empty list, so the indexes
        // of edges still match those of data.bank.
        if (!d || group == byCents.end()) continue;
        for (std::size_t c : group->second)
            if (std::llabs(*qor::dayNumber(data.statement[c].date) - *d) <= 3) edges[i].push_back(c);
    }
    return edges;
}

struct HopcroftKarp {
    // Held by reference: the edges must outlive the matching.
    const Edges& edges;
    std::size_t right;
    // Means "no partner" in the pair lists and "not reached" in distance.
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> pairLeft, pairRight, distance;

    HopcroftKarp(const Edges& edges, std::size_t right)
        : edges(edges), right(right), pairLeft(edges.size(), none), pairRight(right, none), distance(edges.size()) {}

    // Breadth-first search from every unmatched left vertex at once. distance counts steps between
    // left vertices, from an unmatched right edge back through its partner; true means some path
    // ends at an unmatched right vertex.
    bool layers() {
        std::queue<std::size_t> queue;
        bool found = false;
        for (std::size_t u = 0; u < edges.size(); ++u) {
            distance[u] = pairLeft[u] == none ? 0 : none;
            if (pairLeft[u] == none) queue.push(u);
        }
        while (!queue.empty()) {
            const std::size_t u = queue.front();
            queue.pop();
            for (std::size_t v : edges[u]) {
                const std::size_t w = pairRight[v];
                if (w == none)
                    found = true;
                else if (distance[w] == none) {
                    distance[w] = distance[u] + 1;
                    queue.push(w);
                }
            }
        }
        return found;
    }

    // Depth-first search along the layers. Once augment(w) succeeds, w has moved to another
    // partner, so v is free for u to take.
    bool augment(std::size_t u) {
        for (std::size_t v : edges[u]) {
            const std::size_t w = pairRight[v];
            // With edges 0:{0,1} and 1:{0}, the first phase pairs 0 with 0 and fails for 1. In the
            // second, 1 has distance 0 and 0 has distance 1, so 0 moves to right vertex 1 and 1
            // takes 0.
            if (w != none && (distance[w] != distance[u] + 1 || !augment(w))) continue;
            pairLeft[u] = v;
            pairRight[v] = u;
            return true;
        }
        // Marks a dead end, so that no other path of this phase searches it again.
        distance[u] = none;
        return false;
    }

    std::size_t run() {
        std::size_t size = 0;
        // Each successful augment adds one pair, and a matched left vertex never loses its match,
        // so counting successes gives the size.
        while (layers())
            for (std::size_t u = 0; u < edges.size(); ++u)
                if (pairLeft[u] == none && augment(u)) ++size;
        return size;
    }
};

} // namespace

int main(int argc, char** argv) {
    const std::size_t bankCount = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    const std::size_t statementCount = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5000;
    const auto data = qor::bench::coverageData(bankCount, statementCount);
    // The clock covers building the edges as well as matching, but not making the data.
    const auto start = std::chrono::steady_clock::now();
    const Edges edges = edgesOf(data);
    HopcroftKarp matching(edges, data.statement.size());
    const std::size_t pairs = matching.run();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::cout << bankCount << " bank lines, " << statementCount << " statement lines: " << pairs << " pairs in "
              << took.count() << " ms (Hopcroft-Karp)\n";
}
