#pragma once

// A phone's request to pair, as the phones pane shows it: its name, the comparison code and the
// person's two answers.

#include "controls/QorCard.h"

#include <phoneaccess/PhoneAccess.h>

#include <functional>

namespace qor {

class PairingAllowCard : public QorCard {
    Q_OBJECT
public:
    PairingAllowCard(const PhoneAccess::Request& request, std::function<void(bool)> answer, QWidget* parent = nullptr);

    // "123 456": the six digits in two groups of three.
    static QString groupedCode(const std::string& code);
    static QString question(const std::optional<PhoneAccess::Request>& request);
};

} // namespace qor
