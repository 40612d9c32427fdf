// The finished parts of a reading step, kept so that an interrupted reading resumes.

#include "store/documents/DocumentStore.h"

namespace qor {

// Keeps the finished parts of a reading step under document, step and ord, so that stepParts can
// hand back what saveStepPart stored before an interruption.
std::map<std::int64_t, ProseResult> DocumentStore::stepParts(std::int64_t documentID, const std::string& step) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT ord, body, seconds FROM step_parts WHERE document_id = ?1 AND step = ?2",
                       {documentID, step});
    });
    std::map<std::int64_t, ProseResult> parts;
    for (const SQLRow& row : rows)
        if (auto ord = row[0].intValue())
            parts.emplace(*ord, ProseResult{row[1].textValue().value_or(""), row[2].doubleValue().value_or(0)});
    return parts;
}

void DocumentStore::saveStepPart(std::int64_t ord, std::int64_t documentID, const std::string& step,
                                 const std::string& body, double seconds) {
    core_.database().withConnection([&](const SQLConnection& c) {
        // No columns are named, so the values must stay in the table's own column order. OR
        // REPLACE lets a part that is done again take the place of the earlier one.
        c.execute("INSERT OR REPLACE INTO step_parts VALUES (?1, ?2, ?3, ?4, ?5)",
                  {documentID, step, ord, body, seconds});
    });
}

} // namespace qor
