#pragma once

// The page printed for an e-mail that is filed as itself: a header list with From, To, Date and
// Subject, then the e-mail's own HTML without active or remote content and with its inline
// pictures embedded, or its plain text in a preformatted block. The printed result, one tall page,
// is cut into US Letter pages.

#include "mail/IntakeEmail.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace qor {

// The bytes a page's pictures may add by being shown again: each showing is a copy of the picture.
inline constexpr std::size_t repeatedPictureBytes = 16 * 1024 * 1024;

std::string emailPageHTML(const IntakeEmail& email);
// Quoted "cid:" references replaced by the pictures' "data:" addresses: each picture's first, and
// later ones while they add up to at most repeatedPictureBytes.
std::string inlinePictures(std::string_view html, const std::map<std::string, std::string>& pictures);
std::string sanitizedHTML(std::string_view html);
// PDF data whose pages are 612 by 792 points, each the next slice of the first page of `pdf` at
// the full width, cut by the page service; the input unchanged when its first page has no size to
// cut. Throws a PlainError that says why when the service refuses it or can't cut it. Blocks;
// never on the GUI thread.
std::string letterPages(const std::string& pdf);

} // namespace qor
