#pragma once

// The six samples of SampleDocuments added as finished documents: a one-page PDF
// drawn from each sample's Markdown, sealed like any imported file, with its pages, prose, card
// and chunks stored as the importer would have stored them, and no model called. The chunks keep
// empty vectors; the search embeds them later.

#include "cards/DocumentCard.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class ImportStore;

namespace SampleLibrary {

enum class Form { plain, scan, tagged };

// Adds the samples the library has no document of the same name of; the number added. Every PDF
// is written before the first sample is added, so a PDF that can't be made (the page service
// missing from the build: SampleFiles' failure is thrown) adds nothing; samples added before a
// failure of the library stay. The PDFs are written in the runtime folder only: without a private
// one nothing is added and Library::runtimeFolder's failure is thrown. Blocks; never on the GUI
// thread.
std::int64_t add(ImportStore& store, Form form);

// The lines a sample's Markdown is printed as: headings in capitals, table rows as their cells
// with the last one set apart by a tab, the rules between header and rows left out.
std::vector<std::string> printableLines(const std::string& markdown);

// One sample whose PDF is written; false when the library holds its content already.
bool addSample(const std::filesystem::path& file, const std::string& name, const std::string& prose,
               const std::vector<std::string>& pages, const DocumentCard& card,
               const std::vector<std::optional<std::string>>& elements, ImportStore& store);

} // namespace SampleLibrary
} // namespace qor
