#include "reading/ProsePrompt.h"

#include "storage/PageTextLines.h"
#include "reading/PageTexts.h"

#include <array>
#include <string_view>

namespace qor {

namespace {

bool isMarked(const std::string& type) {
    static constexpr std::array<std::string_view, 5> marked{"handwritten", "signature", "initials", "stamp", "mark"};
    for (const auto word : marked)
        if (type == word) return true;
    return false;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (true) {
        const std::size_t next = text.find('\n', at);
        lines.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return lines;
        at = next + 1;
    }
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

} // namespace

std::vector<PageElement> ProsePrompt::printedRows(const std::vector<PageElement>& elements) {
    return pageTextLines(elements);
}

std::string ProsePrompt::pageText(const std::optional<std::vector<PageElement>>& elements, const std::string& text) {
    if (!elements || PageElement::onlyPictures(*elements))
        return joinedLines(TextLayerTables::tabulated(splitLines(text)));
    std::vector<std::string> lines;
    for (const PageElement& element : printedRows(*elements))
        lines.push_back(isMarked(element.type) ? "[" + element.type + "] " + element.text : element.text);
    return joinedLines(lines);
}

} // namespace qor
