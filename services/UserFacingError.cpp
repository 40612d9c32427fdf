#include "services/UserFacingError.h"

namespace qor {

// Out of line, so the type's vtable and type information live in one object file and a
// dynamic_cast finds the same type whichever module threw.
UserFacingError::~UserFacingError() = default;

} // namespace qor
