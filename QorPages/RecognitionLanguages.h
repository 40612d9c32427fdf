#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// The languages a page is recognised in, as the recognition engine names them. Paperwork comes in
// the person's own language and in English, German and French beside it, so those three are
// always loaded, and the language of the system's locale comes first where the product reads it.
// The engine reads each word in the first language and tries the others only where that one reads
// it poorly, and a clean "Muller" reads well enough in English: so a page whose words are plainly
// in another of the loaded languages is read again with that language first.
namespace RecognitionLanguages {

// The locale's language as the engine names it ("de_DE.UTF-8" gives "deu"); empty for one the
// product does not read.
std::string ofLocale(std::string_view locale);

// The languages to load, first tried first, from the locale's name and the languages whose data is
// installed; English alone when none of them is installed.
std::vector<std::string> chosen(std::string_view locale, const std::vector<std::string>& installed);

// The languages joined by "+", as the engine takes them.
std::string joined(const std::vector<std::string>& languages);

// The loaded language whose common words the recognised text holds most of, at least three of
// them and more than of the first language's; none when the first reads the page or nothing is
// plain.
std::optional<std::string> plainLanguage(std::string_view text, const std::vector<std::string>& languages);

// The same languages with `first` in front.
std::vector<std::string> withFirst(std::vector<std::string> languages, const std::string& first);

// The locale this process runs in for messages: LC_ALL, else LC_MESSAGES, else LANG.
std::string processLocale();

} // namespace RecognitionLanguages
} // namespace qor
