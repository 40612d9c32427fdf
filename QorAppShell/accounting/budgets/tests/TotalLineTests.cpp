// The summing line of the statements: the amount's colour by sign when tinted, what it reads out,
// and a long label giving way to the amount.

#include "accounting/ledgerkit/PayablesTotalLine.h"
#include "guitesting/TestSupport.h"
#include "theme/Theme.h"

#include <base/HomeCurrency.h>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

TEST(TotalLines, TintByTheSignOnlyWhenAskedAndKeepTheAmountsRoom) {
    struct Case {
        std::int64_t cents;
        bool tinted;
        QColor color;
    };
    app();
    HomeCurrency::setCachedCode(std::string("USD"));
    for (const Case& c : std::vector<Case>{{-1, true, Theme::destructive()},
                                           {0, true, Theme::success()},
                                           {123456, true, Theme::success()},
                                           {-123456, false, Theme::foreground()}}) {
        const PayablesTotalLine line(QStringLiteral("Net Income"), c.cents, true, c.tinted);
        EXPECT_EQ(line.amountColor(), c.color) << c.cents;
        EXPECT_TRUE(line.accessibleName().startsWith(QStringLiteral("Net Income, "))) << c.cents;
    }
    // The amount keeps its room; a long label gives way.
    const PayablesTotalLine longLabel(QString(300, QChar('W')), 123456, false, false);
    EXPECT_LT(longLabel.minimumSizeHint().width(), longLabel.sizeHint().width() / 4);
}

} // namespace
} // namespace qor::test
