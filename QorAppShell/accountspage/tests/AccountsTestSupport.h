#pragma once

// What the Accounts tab's tests share: accounts and events by day.

#include "accountspage/CalendarAccountRow.h"

#include <base/HomeCurrency.h>

#include <QDate>
#include <gtest/gtest.h>

namespace qor::test {

inline const QDateTime now(QDate(2025, 6, 15), QTime(12, 0));

inline CalendarEvent dueIn(const QString& day, const std::string& cardType = "utility_bill", std::int64_t id = 1) {
    CalendarEvent event;
    event.id = id;
    event.title = "Event " + day.toStdString();
    event.cardType = cardType;
    event.dueDate = day.toStdString();
    return event;
}

inline CalendarEvent dueInDays(int days, const std::string& cardType = "utility_bill", std::int64_t id = 1) {
    return dueIn(now.date().addDays(days).toString(Qt::ISODate), cardType, id);
}

inline CalendarAccount account(const std::string& institution, const std::string& type = "checking") {
    CalendarAccount a;
    a.id = type + ":" + institution;
    a.institution = institution;
    a.type = type;
    a.status = "active";
    return a;
}

struct HomeDollars : ::testing::Test {
    void SetUp() override { HomeCurrency::setCachedCode(std::string("USD")); }
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }
};

} // namespace qor::test
