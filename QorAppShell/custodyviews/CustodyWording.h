#pragma once

// The plain sentences a custody event is told in on a document's timeline: a title always, and for
// some types a detail line made of what the event's data hold. Fixed English, never looked up.

#include <custody/CustodySteps.h>

#include <QString>
#include <map>
#include <optional>
#include <string>

namespace qor {

QString custodyTitle(const CustodyStep& step);
// None: the row shows no detail line.
std::optional<QString> custodyDetail(const CustodyStep& step);
// "Added from …" for an origin value whose part before the first ":" is a known place.
std::optional<QString> originSentence(const std::optional<std::string>& origin);
QString bankImportSentence(const std::string& added, const std::map<std::string, std::string>& data);

} // namespace qor
