/*
 * Turns each kind of link error into a fixed sentence for the user, except a refusal, which brings
 * its own text.
 */
#include "QorLink/link/LinkError.h"

namespace qor {

const char* LinkError::what() const noexcept {
    switch (kind_) {
    case Kind::refused:
        // The pointer is into this object's refusal, so it must not outlive the error.
        return refusal_ ? refusal_->text.c_str() : "";
    case Kind::certificate:
        return "The link's keys couldn't be made.";
    case Kind::closed:
        return "The connection to the computer closed.";
    case Kind::timeout:
        return "The computer didn't answer in time.";
    case Kind::malformed:
        return "The computer sent something this version doesn't understand.";
    case Kind::tooLarge:
        return "The file is too large to send.";
    }
    return "";
}

} // namespace qor
