/*
 * Gives the sealing tests their byte helpers and a reader for fixture files of test vectors.
 * Everything is inline or a template, so several test sources can include it.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor::sealing_test {

using Bytes = std::vector<std::uint8_t>;

// Two digits make a byte: "0a1f" gives 0a and 1f. An empty string gives no bytes.
inline Bytes fromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
    Bytes out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return out;
}

template <class Container>
std::string toHex(const Container& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const auto byte : bytes) {
        // The cast keeps a signed char from giving a negative index; af becomes "a" then "f".
        out.push_back(digits[static_cast<std::uint8_t>(byte) >> 4]);
        out.push_back(digits[static_cast<std::uint8_t>(byte) & 15]);
    }
    return out;
}

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Entries of "name hex" lines, separated by blank lines; "#" starts a comment line.
inline std::vector<std::map<std::string, std::string>> readVectors(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("missing fixture " + path);
    // Starting with one empty entry means back() is valid from the first line on.
    std::vector<std::map<std::string, std::string>> entries(1);
    std::string line;
    while (std::getline(file, line)) {
        if (line.starts_with("#")) continue;
        if (line.empty()) {
            // Several blank lines in a row still end just one entry.
            if (!entries.back().empty()) entries.emplace_back();
            continue;
        }
        std::istringstream fields(line);
        std::string name, value;
        fields >> name >> value;
        entries.back()[name] = value;
    }
    // Drops the entry opened by a trailing blank line; a file of comments alone gives an empty
    // list.
    if (entries.back().empty()) entries.pop_back();
    return entries;
}

} // namespace qor::sealing_test
