#pragma once

// The e-mails of the mail tests, written at build time by Python's email package
// (make_messages.py), read back as bytes.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace qor::mailtest {

inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("can't read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string fixture(const std::string& name) {
    return readBytes(std::filesystem::path(QOR_MAIL_FIXTURES) / name);
}

} // namespace qor::mailtest
