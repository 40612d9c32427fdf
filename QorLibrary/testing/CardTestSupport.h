#pragma once
// Small builders shared by the card tests.
#include <gtest/gtest.h>

#include "cards/DocumentCard.h"
#include "base/HomeCurrency.h"

namespace qor {
inline void PrintTo(const CardItem& item, std::ostream* out) { *out << toJson(item).dump(); }
inline void PrintTo(const CardPayment& payment, std::ostream* out) { *out << toJson(payment).dump(); }
} // namespace qor

namespace qor::test {

// Every card test counts money in US dollars unless it says otherwise.
struct InDollars : ::testing::Test {
    void SetUp() override { HomeCurrency::setCachedCode(std::string("USD")); }
    void TearDown() override { HomeCurrency::setCachedCode(std::string("USD")); }
};

inline CardItem item(std::string description, Cents cents) {
    CardItem i;
    i.description = std::move(description);
    i.cents = cents;
    return i;
}

inline CardPayment payment(std::string method, Cents cents) {
    CardPayment p;
    p.method = std::move(method);
    p.cents = cents;
    return p;
}

inline CardTransaction transaction(Cents cents, CardTransaction::Kind kind,
                                   std::optional<CardTransaction::BankType> type = std::nullopt) {
    CardTransaction t;
    t.cents = cents;
    t.kind = kind;
    t.type = type;
    return t;
}

inline DocumentCard receipt(std::optional<Cents> total, std::vector<CardItem> items = {}) {
    DocumentCard c;
    c.type = DocumentKind::receipt;
    c.totalCents = total;
    c.items = std::move(items);
    return c;
}

} // namespace qor::test
