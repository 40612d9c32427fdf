/*
 * Maps the sources of trigger sites and the kinds of trigger steps to texts and back. Reading a
 * text tries each listed value against rawValue, so the switches are the one place where the texts
 * are spelled.
 */
#include "records/TriggerSite.h"

namespace qor {

namespace {

// A value missing from these lists still gets its text from rawValue, but that text can't be read
// back. Extend the list together with the enum and the switch.
constexpr TriggerSite::Source allSources[] = {TriggerSite::Source::email, TriggerSite::Source::schedule,
                                              TriggerSite::Source::manual};
constexpr TriggerStep::Kind allStepKinds[] = {TriggerStep::Kind::navigation, TriggerStep::Kind::download,
                                              TriggerStep::Kind::failed,     TriggerStep::Kind::action,
                                              TriggerStep::Kind::handoff,    TriggerStep::Kind::scheduled};

} // namespace

const char* rawValue(TriggerSite::Source source) {
    switch (source) {
    case TriggerSite::Source::email:
        return "email";
    case TriggerSite::Source::schedule:
        return "schedule";
    case TriggerSite::Source::manual:
        return "manual";
    }
    // Reached only by a number cast to the enum that matches no enumerator; it then reads as the
    // struct's default source.
    return "manual";
}

const char* rawValue(TriggerStep::Kind kind) {
    switch (kind) {
    case TriggerStep::Kind::navigation:
        return "navigation";
    case TriggerStep::Kind::download:
        return "download";
    case TriggerStep::Kind::failed:
        return "failed";
    case TriggerStep::Kind::action:
        return "action";
    case TriggerStep::Kind::handoff:
        return "handoff";
    case TriggerStep::Kind::scheduled:
        return "scheduled";
    }
    return "navigation";
}

// Compares contents exactly, so "email" is found while "Email" or an empty text gives none.
std::optional<TriggerSite::Source> triggerSiteSource(const std::string& text) {
    for (TriggerSite::Source source : allSources)
        if (text == rawValue(source)) return source;
    return std::nullopt;
}

std::optional<TriggerStep::Kind> triggerStepKind(const std::string& text) {
    for (TriggerStep::Kind kind : allStepKinds)
        if (text == rawValue(kind)) return kind;
    return std::nullopt;
}

} // namespace qor
