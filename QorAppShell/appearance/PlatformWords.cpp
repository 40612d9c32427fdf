/*
 * Rewrites text worded for a Mac into the words and keys of another desktop. The table's pairs are
 * applied one after another over the whole text, each to what the earlier ones left, so the order
 * of the rows is part of the result: a longer phrase has to stand before a shorter one it
 * contains.
 */
#include "appearance/PlatformWords.h"

namespace qor {

// With the single keys first, "⌃⌘S" would become "Ctrl+Ctrl+S" and never match its own row, which
// gives "F9". Likewise "Reset iPhone access?" stands before "iPhone access", whose capital would
// otherwise land mid-sentence, and bare "Mac" comes last. A new row goes above any row whose left
// side occurs in its own.
const QList<std::pair<QString, QString>>& platformSubstitutions() {
    static const QList<std::pair<QString, QString>> table = {
        // Whole key combinations first, where the plain key swap would collide with
        // a desktop binding or read oddly.
        {QStringLiteral("\u2303\u2318S"), QStringLiteral("F9")},
        {QStringLiteral("\u21E7\u2318/"), QStringLiteral("F1")},
        {QStringLiteral("\u23181 to \u23188"), QStringLiteral("Ctrl+1 to Ctrl+8")},
        {QStringLiteral("\u2318 K"), QStringLiteral("Ctrl K")},
        {QStringLiteral("\u2318K"), QStringLiteral("Ctrl+K")},
        {QStringLiteral("\u2318Y"), QStringLiteral("Ctrl+Shift+Y")},
        {QStringLiteral("\u2318"), QStringLiteral("Ctrl+")},
        {QStringLiteral("\u2325"), QStringLiteral("Alt+")},
        {QStringLiteral("\u2303"), QStringLiteral("Ctrl+")},
        {QStringLiteral("Drag a message from Mail onto this page, or save it in Mail with **File > Save As…** "
                        "(Format: **Raw Message Source**)"),
         QStringLiteral("Drag a message from your mail program onto this page, or save it there as an .eml file "
                        "(in most programs **File > Save As…**)")},
        {QStringLiteral("Messages from Mail or"), QStringLiteral("Messages from your mail program or")},
        {QStringLiteral("saved from Mail"), QStringLiteral("saved from your mail program")},
        {QStringLiteral("Show in Finder"), QStringLiteral("Show in Files")},
        {QStringLiteral("Finder"), QStringLiteral("Files")},
        {QStringLiteral(" from the App Store"), QStringLiteral(" to its latest version")},
        {QStringLiteral("since Apple delivered it"), QStringLiteral("since it was downloaded")},
        {QStringLiteral(" from Apple"), QStringLiteral("")},
        {QStringLiteral("in System Settings > Network > Firewall."), QStringLiteral("in the firewall's settings.")},
        {QStringLiteral("macOS: "), QStringLiteral("System: ")},
        {QStringLiteral("Mac: "), QStringLiteral("Computer: ")},
        {QStringLiteral("the app and macOS versions, the Mac's model"),
         QStringLiteral("the app and system versions, the computer's model")},
        // The phone or tablet that pairs with this computer, whatever make it is.
        {QStringLiteral("iPhone & iPad"), QStringLiteral("Phone & Tablet")},
        {QStringLiteral("iPhone or iPad"), QStringLiteral("phone or tablet")},
        {QStringLiteral("iPhones and iPads"), QStringLiteral("phones and tablets")},
        {QStringLiteral("iPhone Access"), QStringLiteral("Phone Access")},
        {QStringLiteral("Reset iPhone access?"), QStringLiteral("Reset phone access?")},
        {QStringLiteral("iPhone access"), QStringLiteral("Phone access")},
        {QStringLiteral("iPhones can't"), QStringLiteral("Phones can't")},
        {QStringLiteral("iPhones"), QStringLiteral("phones")},
        {QStringLiteral("iPhone"), QStringLiteral("phone")},
        {QStringLiteral("this Mac"), QStringLiteral("this computer")},
        {QStringLiteral("the keychain"), QStringLiteral("the keyring")},
        {QStringLiteral("Your Mac"), QStringLiteral("Your computer")},
        {QStringLiteral("Mac"), QStringLiteral("computer")},
    };
    return table;
}

QString platformWords(QString text) {
    // Matching is by exact case and anywhere in the text: "this Mac" becomes "this computer",
    // while "macOS" changes only in the phrases listed. A right side is searched again by the rows
    // below it, so it must not contain a left side that follows. The text is the function's own
    // copy, so replacing in place leaves the caller's string as it was.
    for (const auto& [from, to] : platformSubstitutions()) text.replace(from, to);
    return text;
}

} // namespace qor
