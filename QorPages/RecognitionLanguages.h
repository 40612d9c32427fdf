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
// in another language the library reads is read again with that language first, loaded for it
// where it wasn't.
namespace RecognitionLanguages {

// The locale's language as the engine names it ("de_DE.UTF-8" gives "deu"); empty for one the
// product does not read.
std::string ofLocale(std::string_view locale);

// The languages to load, first tried first, from the locale's name and the languages whose data is
// installed; English alone when none of them is installed.
std::vector<std::string> chosen(std::string_view locale, const std::vector<std::string>& installed);

// The languages the library reads whose data is installed, for a page plainly in one of them.
std::vector<std::string> readable(const std::vector<std::string>& installed);

// The languages joined by "+", as the engine takes them.
std::string joined(const std::vector<std::string>& languages);

// The loaded language whose common words the recognised text holds most of, at least three of
// them and more than of the first language's; none when the first reads the page or nothing is
// plain.
std::optional<std::string> plainLanguage(std::string_view text, const std::vector<std::string>& languages);

// The same languages with `first` in front, added where they lack it.
std::vector<std::string> withFirst(std::vector<std::string> languages, const std::string& first);

// The line without a misreading the engine makes in every language, where the print can't tell
// letters from digits: a Polish company's "Sp. z o.o." read "Sp. z 0.0.", which makes the name a
// number.
std::string mendedLine(std::string line);

// The locale this process runs in for messages: LC_ALL, else LC_MESSAGES, else LANG.
std::string processLocale();

} // namespace RecognitionLanguages
} // namespace qor
