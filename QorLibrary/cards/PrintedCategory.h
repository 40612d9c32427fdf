#pragma once

// Whether a document's pages bear out the spending category a model gave it: a word of that
// category's trade, goods or service printed on them, in the languages the library reads ("Apotheke"
// for Health, "Nettokaltmiete" for Rent). A category is the model's guess of what the money was
// for; one no page speaks of is not shown as read.

#include <string_view>

namespace qor::PrintedCategory {

// True where the pages print a word of the category, and for "Other", which claims nothing; false
// for a category of no known name.
bool supported(std::string_view category, std::string_view pages);

} // namespace qor::PrintedCategory
