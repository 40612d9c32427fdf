#include "cards/ProseCheck.h"

namespace qor::ProseCheck {

namespace {

bool isSeparator(UChar32 c) { return c == ',' || c == '.' || c == '/' || c == '-' || c == ':'; }

void keepRun(const UText16& run, std::vector<UText16>& out) {
    int32_t start = 0, end = run.length();
    while (start < end && isSeparator(run.charAt(start))) ++start;
    while (end > start && isSeparator(run.charAt(end - 1))) --end;
    UText16 kept = slice(run, start, end);
    int numbers = 0;
    for (int32_t i = 0; i < kept.length(); i = kept.moveIndex32(i, 1))
        if (isNumberChar(kept.char32At(i))) ++numbers;
    if (numbers >= 3) out.push_back(kept);
}

bool onlyNumbers(const UText16& text, bool commas) {
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        UChar32 c = text.char32At(i);
        if (!isNumberChar(c) && !(commas && c == ',')) return false;
    }
    return true;
}

template <class Out, class In>
std::vector<Out> converted(const std::vector<In>& in) {
    std::vector<Out> out;
    for (const auto& run : in) out.push_back(utf8(run));
    return out;
}

} // namespace

std::vector<UText16> numberRuns(const UText16& text) {
    std::vector<UText16> out;
    UText16 run;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        UChar32 c = text.char32At(i);
        if (isNumberChar(c) || (!run.isEmpty() && isSeparator(c))) {
            run.append(c);
            continue;
        }
        if (!run.isEmpty()) keepRun(run, out);
        run.remove();
    }
    if (!run.isEmpty()) keepRun(run, out);
    return out;
}

bool isFigure(const UText16& run) {
    std::vector<UText16> pieces;
    int32_t at = 0;
    while (at <= run.length()) {
        int32_t dot = run.indexOf(u'.', at);
        if (dot < 0) dot = run.length();
        if (dot > at) pieces.push_back(slice(run, at, dot));
        at = dot + 1;
    }
    if (pieces.size() != 2 || charCount(pieces[1]) != 2) return false;
    return onlyNumbers(pieces[1], false) && onlyNumbers(pieces[0], true);
}

std::vector<UText16> figureRuns(const UText16& text) {
    std::vector<UText16> out;
    for (const auto& run : numberRuns(text))
        if (isFigure(run)) out.push_back(run);
    return out;
}

std::vector<std::string> numberRuns(std::string_view text) { return converted<std::string>(numberRuns(u16(text))); }
std::vector<std::string> figureRuns(std::string_view text) { return converted<std::string>(figureRuns(u16(text))); }

} // namespace qor::ProseCheck
