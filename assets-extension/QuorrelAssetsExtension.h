#pragma once

#include <string>
#include <vector>

namespace qor {

struct ModelStore;

// The download agent's own decisions and its one run: it refuses no pack, keeps nothing between
// runs, and reports through the status file in the Models folder (AssetAgent).
struct QuorrelAssetsExtension {
    // Every pack may be downloaded, whatever it names.
    static bool shouldDownload(const std::string& pack);

    // Takes the lock (false at once when another agent holds it), asks the server for the length
    // of every file of the packs, fetches each into its part file, and reports each step under the
    // run's name. Failures are reported, not thrown.
    static bool run(const ModelStore& store, const std::string& runName, const std::vector<std::string>& packs);

    // quorrel-assets --folder <Models folder> --address <pack address> --run <name> -- <pack>...
    // Exits 0 when the run ended (whatever it came to, or another agent was at work), 2 on bad use.
    static int main(int argc, char** argv);
};

} // namespace qor
