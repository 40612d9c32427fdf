/*
 * Fills the mail records by moving each string, list and map into its field, so a caller that
 * passes temporaries hands over the data without a copy.
 */
#include "mail/IntakeEmail.h"

#include <utility>

namespace qor {

// Inside the parentheses each name means the parameter, which hides the field; code added to the
// body would read moved-from strings through it.
IntakeAttachment::IntakeAttachment(std::string filename, std::string data, bool image, bool inline_,
                                   std::optional<std::string> convertedFrom)
    : filename(std::move(filename)), data(std::move(data)), image(image), inline_(inline_),
      convertedFrom(std::move(convertedFrom)) {}

IntakeEmail::IntakeEmail(std::optional<std::string> subject, std::optional<std::string> from, std::optional<Date> date,
                         std::vector<IntakeAttachment> attachments, std::map<std::string, std::string> headers,
                         std::optional<std::string> html, std::optional<std::string> text,
                         std::map<std::string, std::string> pictures)
    : subject(std::move(subject)), from(std::move(from)), date(date), attachments(std::move(attachments)),
      headers(std::move(headers)), html(std::move(html)), text(std::move(text)), pictures(std::move(pictures)) {}

} // namespace qor
