#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <filesystem>

namespace qor {

// Lays the drawing of `source` (a page of another document, such as text drawn by
// cairo) over `target`, on top of what the target page already shows. With
// `invisible`, every text object is set to render mode 3, so the text can be found
// and selected but is never seen. The source's resources are copied under names of
// their own, so they cannot clash with the target's, and the target's own content is
// wrapped so that its graphics state does not reach the overlay.
void overlayPage(QPDF& targetDocument, QPDFPageObjectHelper& target, QPDFPageObjectHelper& source, bool invisible);

// Lays page k of the PDF `textFile` invisibly over page k of the PDF `file`, in place.
void overlayInvisibleText(const std::filesystem::path& file, const std::filesystem::path& textFile);

} // namespace qor
