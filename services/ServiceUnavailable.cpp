/*
 * Looks on disk for the program that would serve a name and, when it is missing or not executable,
 * words the problem for the person to read. The path comes from launchForService, and nothing is
 * started here. An empty result means that no problem was found or that none could be established.
 */
#include "services/ServiceUnavailable.h"

#include "services/ServiceProcess.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace qor {

ServiceUnavailable::ServiceUnavailable(const std::string& description) : std::runtime_error(description) {}

std::optional<ServiceUnavailable> ServiceUnavailable::forService(std::string_view serviceName) {
    const std::optional<ServiceLaunch> launch = launchForService(serviceName);
    if (!launch) return std::nullopt;
    const std::filesystem::path& program = launch->program;
    const std::string name = program.filename().string();
    std::error_code error;
    // A missing file gives false with the error left clear; a lookup that itself fails, as in a
    // folder without search permission, sets the error.
    const bool there = std::filesystem::exists(program, error);
    if (error) return std::nullopt; // its folder can't be looked into: nothing true to say of it
    // A build made for one program alone leaves the others out.
    if (!there)
        return ServiceUnavailable("Quorrel's program " + name + " isn't in " + program.parent_path().string() +
                                  ": this build doesn't have it. Build all of Quorrel's programs (scripts/build, "
                                  "naming no target), then try again.");
    if (::access(program.c_str(), X_OK) != 0)
        return ServiceUnavailable("Quorrel's program " + program.string() +
                                  " can't be run: it isn't executable. Make it executable (chmod +x " +
                                  program.string() + ") or build Quorrel again, then try again.");
    return std::nullopt;
}

} // namespace qor
