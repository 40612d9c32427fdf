#pragma once

// What the listener reaches of phone access: its three questions answered from the gate, the pair
// request handed to pairing, and every other request of a paired phone answered here on the
// connection's own thread. Every outcome is a reply; a failure becomes a refusal the phone shows.

#include "phoneaccess/PhoneStore.h"

#include "QorLink/link/LinkService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class ImportStore;
class PhoneAccess;
struct LibraryRow;
struct DocumentDetail;
struct PairedPhone;

class PhoneService : public LinkService {
public:
    explicit PhoneService(PhoneAccess& access) : access(access) {}

    bool isPaired(const std::string& pin) override;
    bool pairing() override;
    bool isRemoved(const std::string& pin) override;
    LinkReply pair(const Bytes& token, const std::string& phoneName, const std::string& pin) override;
    std::pair<LinkReply, Bytes> handle(const LinkRequest& request, const Bytes& body, const std::string& pin) override;

    // A phone question is being answered, by any phone.
    static bool answering();

private:
    std::pair<LinkReply, Bytes> dispatch(const LinkRequest& request, const Bytes& body, ImportStore& store,
                                         const PairedPhone& phone);
    LinkReply hello(const LinkRequest::Hello& hello, const PairedPhone& phone);
    LinkReply receiveScan(const LinkRequest::Send& send, const Bytes& body, ImportStore& store,
                          const PairedPhone& phone);
    LinkAnswer ask(const LinkRequest::Ask& ask, ImportStore& store);

    PhoneAccess& access;
};

// What the phone is told when a question needs the AI models, true to what this build does.
std::string phoneNeedsModelsText();

LinkRow linkRow(const LibraryRow& row);
// The rows in order, as many as fit one reply's JSON.
std::vector<LinkRow> listedRows(const std::vector<LibraryRow>& rows);
std::vector<LinkFact> documentFacts(const DocumentDetail& detail, const std::optional<std::string>& note, bool paid);
bool isDuePaid(const DocumentDetail& detail, ImportStore& store);
std::pair<LinkDocument, Bytes> phoneDocument(std::int64_t id, ImportStore& store);
std::vector<LinkSentItem> sentScans(const std::string& pin, ImportStore& store, PhoneTime now);
// The answer for a small screen: table rows as cells joined by " · ", header rules and "Date"
// header rows dropped.
std::string plainAnswerText(const std::string& text);
std::optional<std::string> plainAnswerLine(const std::string& line);
// "Phone scan 2026-03-02 09.05.07.pdf", in this computer's time zone.
std::string scanFileName(PhoneTime scannedAt);

} // namespace qor
