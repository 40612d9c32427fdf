#pragma once

// Every site keeps its cookies and sign-ins in a browser profile of its own: a folder named by the
// site's data-store identifier under the user's data directory, beside the library and never in
// it, readable by this user alone. The browser's cookie key is kept in the Secret Service. The
// pages a session visited are no business of the profile: it keeps no history and no session.

#include <QUuid>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qor {

namespace SiteProfiles {

// "Site Profiles" beside the library folder; nothing is created.
std::filesystem::path root();
// The profile of one identifier, created (mode 0700) when missing; throws
// std::filesystem::filesystem_error.
std::filesystem::path folder(const QUuid& id);
// The identifiers of every profile on disk, in the order the folder lists them.
std::vector<QUuid> identifiers();
// Removes one profile with everything in it. Never fails.
void remove(const QUuid& id);
// What the browser's preferences file may be to be read: past any of them it is started afresh.
// The browser's own reader goes no deeper than 200 levels.
inline constexpr std::uintmax_t maxPreferencesBytes = std::uintmax_t(16) << 20;
inline constexpr int maxPreferencesDepth = 200;
inline constexpr std::size_t maxPreferencesValues = std::size_t(1) << 18;
// Turns the browser's password manager, its autofill and its history off in a profile's
// preferences, before each start: nothing a person types into a site is offered to be kept or
// filled in again, and no address is remembered. The browser's list of downloads stays closed as
// each download ends. Forgets the pages of earlier sessions too.
// Throws std::filesystem::filesystem_error when the file can't be written.
void keepOnlySignIns(const std::filesystem::path& profile);
// Removes what the browser kept of the pages it showed: history, visited links, icons, sessions
// and their page storage, the records of downloads, caches. Run once the browser has ended, and
// before it starts. Never fails.
void forgetPages(const std::filesystem::path& profile);

} // namespace SiteProfiles

// Forgets the sign-ins of the site of one host (its "www." and case variants share them).
void forgetSignIns(const std::string& host);
// Forgets every site's sign-ins.
void forgetSiteSignIns();

} // namespace qor
