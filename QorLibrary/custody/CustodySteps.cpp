#include "custody/CustodySteps.h"

namespace qor {

const std::map<std::string, std::string>& custodyEventLabels() {
    static const std::map<std::string, std::string> labels{
        {"document_added", "Document added"},
        {"document_saved", "Read and saved"},
        {"document_reprocessed", "Read again"},
        {"document_edited", "Details edited"},
        {"duplicate_flagged", "Flagged as a possible duplicate"},
        {"duplicate_kept", "Kept: not a duplicate"},
        {"document_deleted", "Deleted"},
        {"ledger_entry", "Posted to the books"},
        {"mail_origin", "Came by email"},
        {"fetch_step", "A step in the browser"},
        {"exported", "Exported"},
        {"bill_marked_paid", "Marked paid"},
        {"bill_marked_unpaid", "Marked unpaid"},
        {"bill_part_paid", "Part payment recorded"},
        {"bill_paid_by_line", "Paid: a statement or bank line matches it"},
        {"payment_gone", "Unpaid again: the line that paid it is gone"},
        {"bank_csv_imported", "Bank file imported"},
        {"bank_rows_deleted", "Bank file rows deleted"},
        {"reconciliation_finished", "Reconciliation finished"},
        {"reconciliation_reopened", "Reconciliation reopened"},
        {"sites_approved", "Added to your approved sites"},
        {"site_removed", "Removed from your approved sites"},
        {"vault_created", "Library password set"},
        {"unlocked", "Unlocked"},
        {"locked", "Locked"},
        {"password_changed", "Password changed"},
        {"phone_paired", "Phone or tablet paired"},
        {"phone_removed", "Phone or tablet removed"},
        {"password_reset", "Password reset with the recovery key"},
        {"recovery_key_changed", "New recovery key made"},
        {"backed_up", "Backed up"},
        {"restored", "Restored from a backup"},
        {"custody_accepted", "An older copy of the library accepted"},
        {"custody_anchored", "Time-stamped"},
        {"custody_confirmed", "Time-stamp confirmed"},
        {"timestamps_on", "Time-stamps turned on"},
        {"timestamps_off", "Time-stamps turned off"},
        {"models", "AI models recorded"},
        {"home_currency", "Currency set"},
    };
    return labels;
}

} // namespace qor
