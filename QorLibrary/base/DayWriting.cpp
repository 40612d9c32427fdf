/*
 * Writes a day as text in a locale's own pattern, which ICU derives from the skeleton. The first
 * call for a locale and skeleton on a thread builds a formatter and keeps it, and later calls
 * there reuse it.
 */
#include "base/DayWriting.h"

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <limits>
#include <map>
#include <memory>
#include <utility>

namespace qor::DayWriting {

std::optional<std::string> written(CalendarDay day, std::string_view skeleton, const std::string& locale) {
    // Kept per thread, so no lock is needed although formatting changes a writer's state. A failed
    // build is not stored and is tried again at the next call.
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<icu::SimpleDateFormat>> writers;
    auto found = writers.find({locale, std::string(skeleton)});
    if (found == writers.end()) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale named(locale.c_str());
        const std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(named, status));
        if (U_FAILURE(status)) return std::nullopt;
        const icu::UnicodeString pattern = generator->getBestPattern(
            icu::UnicodeString::fromUTF8(icu::StringPiece(skeleton.data(), int32_t(skeleton.size()))), status);
        auto writer = std::make_unique<icu::SimpleDateFormat>(pattern, named, status);
        if (U_FAILURE(status)) return std::nullopt;
        // The day's noon in GMT, written in GMT, is that day wherever the computer is; and the
        // calendar is Gregorian throughout, as the day's, not Julian before 1582.
        writer->adoptTimeZone(icu::TimeZone::getGMT()->clone());
        // A null cast means that the locale's calendar is of another kind, which is left as it is.
        if (auto* gregorian = dynamic_cast<icu::GregorianCalendar*>(const_cast<icu::Calendar*>(writer->getCalendar())))
            gregorian->setGregorianChange(-std::numeric_limits<double>::infinity(), status);
        found = writers.emplace(std::pair{locale, std::string(skeleton)}, std::move(writer)).first;
    }
    using namespace std::chrono;
    // A UDate counts milliseconds from the start of 1970, so noon on 2 January 1970 is 129600000.
    const UDate noon = UDate(duration_cast<milliseconds>((day.days() + hours(12)).time_since_epoch()).count());
    icu::UnicodeString text;
    found->second->format(noon, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace qor::DayWriting
