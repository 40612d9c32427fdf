/*
 * Checks how Parts::parse splits a document summary into title, subtitle, lead and rest, and how
 * the delete confirmation words its titles and messages. The parsing tests share a fixture that
 * fixes the default locale, because subtitles spell out dates. Expected values are compared
 * exactly, so a change in spacing, quotes or dashes fails here. The delete tests run without the
 * fixture and depend only on a name and a count.
 */
#include "library/DeleteConfirmation.h"
#include "documentpage/DocumentText.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace qor {
namespace {

using Parts = DocumentText::Parts;

class DocumentTextTest : public ::testing::Test {
protected:
    // The default locale is process-wide. Expected text such as "March 31, 2024" needs US English
    // whatever machine runs the tests, and TearDown sets the C locale so the choice does not leak
    // into later tests.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(DocumentTextTest, HeadingsGiveTitleAndSubtitle) {
    struct Case {
        QString heading;
        std::optional<QString> title;
        std::optional<QString> subtitle;
        // True when the heading is not recognised, so its line must still open the rest.
        bool staysInRest;
    };
    // A dash with spaces around it ends the sender, and the last comma starts the date: "A - B, C,
    // D" gives title "B, C" and subtitle "A · D". The hyphen in "Acme-Corp" therefore does not
    // split. A valid ISO date is spelled out, while the impossible 2024-02-30 is kept as written.
    // Three hashes, or no space after the hash, make no title.
    const std::vector<Case> cases = {
        {QStringLiteral("# Acme Bank \u2014 Statement, 2024-03-31"), QStringLiteral("Statement"),
         QStringLiteral("Acme Bank \u00B7 March 31, 2024"), false},
        {QStringLiteral("# Acme Bank - Statement, March 2024"), QStringLiteral("Statement"),
         QStringLiteral("Acme Bank \u00B7 March 2024"), false},
        {QStringLiteral("# Acme-Corp \u2014 Bill, 2024-01-02"), QStringLiteral("Bill"),
         QStringLiteral("Acme-Corp \u00B7 January 2, 2024"), false},
        {QStringLiteral("# A - B, C, D"), QStringLiteral("B, C"), QStringLiteral("A \u00B7 D"), false},
        {QStringLiteral("# Müller & Söhne \u2013 Rechnung, 2024-02-30"), QStringLiteral("Rechnung"),
         QStringLiteral("Müller & Söhne \u00B7 2024-02-30"), false},
        {QStringLiteral("## Water bill"), QStringLiteral("Water bill"), std::nullopt, false},
        {QStringLiteral("### Water bill"), std::nullopt, std::nullopt, true},
        {QStringLiteral("#Water bill"), std::nullopt, std::nullopt, true},
        {QStringLiteral("\n\n \t#  Indented \u2014 Heading, 2023-12-31\u00A0"), QStringLiteral("Heading"),
         QStringLiteral("Indented \u00B7 December 31, 2023"), false},
    };
    for (const Case& c : cases) {
        const Parts parts = Parts::parse(c.heading + QStringLiteral("\nBody line"));
        EXPECT_EQ(parts.title, c.title) << c.heading.toStdString();
        EXPECT_EQ(parts.subtitle, c.subtitle) << c.heading.toStdString();
        EXPECT_EQ(parts.rest.startsWith(QLatin1Char('#')), c.staysInRest) << c.heading.toStdString();
        EXPECT_TRUE(parts.rest.endsWith(QStringLiteral("Body line")));
    }
}

TEST_F(DocumentTextTest, ALongBoldOpeningIsTheLead) {
    const QString eighty(80, QLatin1Char('x'));
    // The limit is exclusive: 80 characters stay ordinary text and 81 become the lead. The
    // decomposed form is 82 UTF-16 units and must come back with its combining accent unchanged.
    const QString eightyOne = eighty + QStringLiteral("\u00E9"); // one user-perceived character more
    const QString decomposed = eighty + QStringLiteral("e\u0301");
    EXPECT_EQ(Parts::parse(QStringLiteral("**") + eighty + QStringLiteral("**")).lead, std::nullopt);
    EXPECT_EQ(Parts::parse(QStringLiteral("**") + eightyOne + QStringLiteral("**")).lead, eightyOne);
    EXPECT_EQ(Parts::parse(QStringLiteral("**") + decomposed + QStringLiteral("**")).lead, decomposed);
    // This text starts and ends with asterisks but holds two bold runs, so it is no lead and stays
    // whole, markers included.
    const QString inner = eightyOne + QStringLiteral("** and **more");
    const Parts bold = Parts::parse(QStringLiteral("**") + inner + QStringLiteral("**"));
    EXPECT_EQ(bold.lead, std::nullopt);
    EXPECT_EQ(bold.rest, QStringLiteral("**") + inner + QStringLiteral("**"));

    // Blank lines between heading and lead are dropped, but after the lead only its own line break
    // goes.
    const Parts all = Parts::parse(QStringLiteral("# Bill\n\n\n**") + eightyOne + QStringLiteral("**\n\nRest"));
    EXPECT_EQ(all.title, QStringLiteral("Bill"));
    EXPECT_EQ(all.lead, eightyOne);
    EXPECT_EQ(all.rest, QStringLiteral("\nRest")); // the empty line after the lead stays
}

TEST_F(DocumentTextTest, ADateRepeatedInParenthesesIsShownOnce) {
    EXPECT_EQ(Parts::parse(QStringLiteral("Due 5 March 2024 (2024-03-05).")).rest, QStringLiteral("Due 5 March 2024."));
    EXPECT_EQ(Parts::parse(QStringLiteral("# Acme \u2014 Bill, 5 March 2024 (2024-03-05)")).subtitle,
              QStringLiteral("Acme \u00B7 5 March 2024"));
    // The parentheses stay when the dates differ, or when two spaces come before them.
    for (const char* kept : {"Due 5 March 2024 (2023-12-31).", "Due 5 March 2024  (2024-03-05)."})
        EXPECT_EQ(Parts::parse(QString::fromUtf8(kept)).rest, QString::fromUtf8(kept));
}

TEST_F(DocumentTextTest, EmptyAndBlankSummariesHaveNoParts) {
    EXPECT_EQ(Parts::parse(QString()), Parts{});
    // QString treats null and empty as equal, so this checks for no text, not for a null string.
    EXPECT_EQ(Parts::parse(QStringLiteral("\n \n\t\n")), (Parts{std::nullopt, std::nullopt, std::nullopt, QString()}));
    EXPECT_EQ(Parts::parse(QStringLiteral("text\n")).rest, QStringLiteral("text\n"));
}

TEST(DeleteConfirmation, TitlesAndMessagesCountTheDocuments) {
    EXPECT_EQ(documentDeleteText(QStringLiteral("Lease"), 1), QStringLiteral("Delete \u201cLease\u201d?"));
    // Quotes and a percent sign in a name must pass through unchanged.
    EXPECT_EQ(documentDeleteText(QStringLiteral("The \"Big\" 50%"), 1),
              QStringLiteral("Delete \u201cThe \"Big\" 50%\u201d?"));
    EXPECT_EQ(documentDeleteText(std::nullopt, 1), QStringLiteral("Delete Document?"));
    // With a count other than one the name is ignored, and zero takes the plural too.
    EXPECT_EQ(documentDeleteText(QStringLiteral("Lease"), 3), QStringLiteral("Delete 3 Documents?"));
    EXPECT_EQ(documentDeleteText(std::nullopt, 0), QStringLiteral("Delete 0 Documents?"));
    EXPECT_EQ(documentDeleteMessage(1),
              QStringLiteral("Its stored copy and what was read from it are removed. A statement's lines leave your "
                             "books, each on its own date, at the next Post to Books. Saved chats and notebook "
                             "reports, tables and notes keep what they already used from it. This can't be undone."));
    const QString two = documentDeleteMessage(2);
    EXPECT_TRUE(two.startsWith(QStringLiteral("Their stored copies and what was read from them are removed. ")));
    EXPECT_TRUE(two.contains(QStringLiteral("already used from them. ")));
    // Without a name, a generic phrase fills the quoted place.
    EXPECT_EQ(DeleteConfirmation::copyMessage(std::nullopt),
              QStringLiteral("The copy and what was read from it are removed; \u201cthe other document\u201d stays "
                             "in your library. This can't be undone."));
}

} // namespace
} // namespace qor
