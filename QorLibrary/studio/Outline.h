#pragma once

// A mind map's Markdown as a flat list of outline entries: headings by their marks, bullet and
// numbered items by the last heading and their indentation. Everything else is left out.

#include <optional>
#include <string>
#include <vector>

namespace qor::Outline {

struct Node {
    int level = 1;
    std::string text;
    std::optional<std::string> parent;
    bool heading = false;
    bool operator==(const Node&) const = default;
};

std::vector<Node> nodes(const std::string& text);

} // namespace qor::Outline
