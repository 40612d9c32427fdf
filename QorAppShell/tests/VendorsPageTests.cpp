// The vendor dialog's checks and what it starts from.

#include "ReconcileTestSupport.h"
#include "ModeSwitch.h"
#include "PayablesVendorDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qor {
namespace {

// The id is left at its default, so the result is a vendor with a name but no assigned id.
Vendor makeVendor(const std::string& name, bool active = true, std::optional<std::int64_t> terms = std::nullopt) {
    Vendor vendor;
    vendor.name = name;
    vendor.active = active;
    vendor.termsDays = terms;
    return vendor;
}

class VendorDialogChecks : public test::ReconcileTest {};

TEST_F(VendorDialogChecks, FieldsDecideWhatShowsAndWhetherSaveWorks) {
    // Terms may be empty or 0 to 365 with both ends included, and a plus sign is accepted. They
    // are not trimmed, so " 30" fails, while blanks around an email are ignored. The twenty-digit
    // number does not fit in 64 bits, and the escaped digits are Arabic-Indic for 30, which is
    // refused as well. A blank name blocks saving without showing either note.
    const struct {
        const char* name;
        const char* email;
        const char* terms;
        bool termsError;
        bool emailError;
        bool canSave;
    } cases[] = {
        {"Acme", "", "", false, false, true},
        {"Acme", "", "0", false, false, true},
        {"Acme", "", "365", false, false, true},
        {"Acme", "", "+30", false, false, true},
        {"Acme", "", "366", true, false, false},
        {"Acme", "", "-1", true, false, false},
        {"Acme", "", "3.5", true, false, false},
        {"Acme", "", "thirty", true, false, false},
        {"Acme", "", " 30", true, false, false},
        {"Acme", "", "99999999999999999999", true, false, false},
        {"Acme", "", "\u0663\u0660", true, false, false},
        {"Acme", " \tap@acme.example\t ", "", false, false, true},
        {"Acme", "@acme.example", "", false, true, false},
        {"Acme", "ap@", "", false, true, false},
        {"Acme", "ap.acme.example", "", false, true, false},
        {"Acme", "ap @acme.example", "", false, true, false},
        {"", "", "", false, false, false},
        {" \t ", "", "", false, false, false},
    };
    // One dialog serves every row and each row sets all three fields, so the table also checks
    // that a note raised by one row goes away in the next.
    VendorDialog dialog(Vendor{}, {});
    for (const auto& c : cases) {
        dialog.nameField()->setText(QString::fromUtf8(c.name));
        dialog.emailField()->setText(QString::fromUtf8(c.email));
        dialog.termsField()->setText(QString::fromUtf8(c.terms));
        const std::string tag = std::string(c.name) + "|" + c.email + "|" + c.terms;
        // The dialog is never shown, so isVisible() would be false throughout. isVisibleTo() tells
        // whether the note would show if the dialog did.
        EXPECT_EQ(dialog.termsNote()->isVisibleTo(&dialog), c.termsError) << tag;
        EXPECT_EQ(dialog.emailNote()->isVisibleTo(&dialog), c.emailError) << tag;
        EXPECT_EQ(dialog.saveButton()->isEnabled(), c.canSave) << tag;
    }
    // Both notes are hidden after the last row, yet they keep their text, so it can still be read
    // here.
    EXPECT_EQ(dialog.termsNote()->text(), QStringLiteral("Terms are a number of days from 0 to 365."));
    EXPECT_EQ(dialog.emailNote()->text(),
              QStringLiteral("Enter an email address such as ") + VendorDialog::exampleEmail + QStringLiteral("."));
}

TEST_F(VendorDialogChecks, TitleAndRenameLineFollowTheVendor) {
    VendorDialog fresh(Vendor{}, {});
    EXPECT_EQ(fresh.titleLabel()->text(), QStringLiteral("New Vendor"));
    EXPECT_FALSE(fresh.renameNote());
    EXPECT_TRUE(fresh.nameField()->text().isEmpty());
    EXPECT_FALSE(fresh.saveButton()->isEnabled());

    // Terms of 0 are a value of their own and must appear as "0", unlike absent terms.
    Vendor known = makeVendor("Acme Supply", true, 0);
    known.id = 4;
    known.email = "ap@acme.example";
    known.is1099 = true;
    VendorDialog edited(known, {});
    EXPECT_EQ(edited.titleLabel()->text(), QStringLiteral("Edit Vendor"));
    ASSERT_TRUE(edited.renameNote());
    EXPECT_EQ(edited.renameNote()->text(), QStringLiteral("Also renames this company on every page."));
    EXPECT_EQ(edited.nameField()->text(), QStringLiteral("Acme Supply"));
    EXPECT_EQ(edited.emailField()->text(), QStringLiteral("ap@acme.example"));
    EXPECT_EQ(edited.termsField()->text(), QStringLiteral("0"));
    EXPECT_TRUE(edited.contractorSwitch()->isChecked());

    // This vendor has a name but was given no id, unlike the one above with id 4. The name is
    // enough to make it an edit with the rename line.
    VendorDialog billOnly(makeVendor("Stadtwerke"), {});
    EXPECT_EQ(billOnly.titleLabel()->text(), QStringLiteral("Edit Vendor")) << "a company known from its bills";
    EXPECT_TRUE(billOnly.renameNote());
}

} // namespace
} // namespace qor
