#pragma once

// A field lower than the sheet's fields. The sheet sets a field's least height again at every
// restyle, over a fixed height, so the field holds its own: its border inside the height it is
// given, focused or not.

class QLineEdit;

namespace qor {

void setFieldHeight(QLineEdit* field, int height);

} // namespace qor
