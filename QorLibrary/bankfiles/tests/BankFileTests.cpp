#include "testing/BooksTestSupport.h"
#include "store/books/ChartOfAccountsStore.h"

#include <bankfiles/BankFile.h>

#include "CodePageBytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>

namespace qor::test {
namespace {

const std::string statementText = "Date,Payee,Amount\n2024-03-05,Café Müller,-4.50\n2024-03-06,Œuvre €,12.00\n";

std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

const std::u16string statementUnits = u"Date,Payee,Amount\n2024-03-05,Café Müller,-4.50\n2024-03-06,Œuvre €,12.00\n";

std::string sha256sumOf(const std::filesystem::path& path) {
    const std::string command = "sha256sum '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    char digest[65] = {};
    const std::size_t read = pipe ? std::fread(digest, 1, 64, pipe) : 0;
    if (pipe) pclose(pipe);
    return std::string(digest, read);
}

class BankFileTest : public LibraryFolder {
protected:
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(BankFileTest, OneStatementInEveryEncodingReadsAsTheSameTextWithTheDigestOfItsBytes) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"utf8.csv", statementText},
        {"utf8-bom.csv", "\xEF\xBB\xBF" + statementText},
        {"utf16le.csv", utf16(statementUnits, false)},
        {"utf16be.csv", utf16(statementUnits, true)},
        // Without the mark, told by the NULs of the ASCII characters; these read as UTF-8 before.
        {"utf16le-unmarked.csv", utf16(statementUnits, false).substr(2)},
        {"utf16be-unmarked.csv", utf16(statementUnits, true).substr(2)},
        // Windows-1252 puts Œ at 0x8C and € at 0x80, where Latin-1 has control characters.
        {"cp1252.csv", "Date,Payee,Amount\n2024-03-05,Caf\xE9 M\xFCller,-4.50\n2024-03-06,\x8Cuvre \x80,12.00\n"},
    };
    std::set<std::string> digests;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = write(c.name, c.bytes);
        const BankFile file = BankFile::read(path);
        EXPECT_EQ(file.name, c.name);
        EXPECT_EQ(file.text, statementText);
        EXPECT_EQ(file.sha256, sha256sumOf(path));
        digests.insert(file.sha256);
    }
    EXPECT_EQ(digests.size(), std::size(cases));
}

TEST_F(BankFileTest, BytesNoEncodingDefinesAreReadAsLatin1AndNothingIsLost) {
    // 0x81 is defined neither in UTF-8 nor in Windows-1252.
    EXPECT_EQ(decodedBankText("A\x81\xE9"), "A\u0081\u00E9");
    // A byte-order mark with an odd tail is no UTF-16; the bytes are still read.
    EXPECT_EQ(decodedBankText("\xFF\xFE"
                              "A"),
              "\u00FF\u00FE"
              "A");
    const BankFile empty = BankFile::fromBytes("empty.csv", "");
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(empty.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// A file outside Unicode is read in the code page whose letters its bytes spell: the languages'
// own letters count for a page, letters and marks no language of it writes count against.
TEST_F(BankFileTest, TheCodePageIsGuessedFromTheLettersOfTheBytes) {
    const struct {
        const char* language;
        std::string bytes, encoding, text;
    } cases[] = {
        {"German",
         "Buchung;Verwendungszweck\n2024-03-14;\xDC"
         "berweisung Geb\xFChr M\xFCller Stra\xDF"
         "e\n",
         "windows-1252", "Buchung;Verwendungszweck\n2024-03-14;\u00DCberweisung Geb\u00FChr M\u00FCller Stra\u00DFe\n"},
        {"French",
         "Date;Libell\xE9\n2024-03-14;Pr\xE9l\xE8vement \xE9lectricit\xE9 Fran\xE7"
         "aise\n",
         "windows-1252", "Date;Libell\u00E9\n2024-03-14;Pr\u00E9l\u00E8vement \u00E9lectricit\u00E9 Fran\u00E7aise\n"},
        {"Lithuanian", "Data;Paskirtis\n2024-03-14;Kepykla \xD0ilas;Mok\xEBjimas u\xFE paslaugas\n", "windows-1257",
         "Data;Paskirtis\n2024-03-14;Kepykla \u0160ilas;Mok\u0117jimas u\u017E paslaugas\n"},
        {"Latvian", "Datums;Apraksts\n2024-03-14;Maks\xE2jums par \xFEurn\xE2lu\n", "windows-1257",
         "Datums;Apraksts\n2024-03-14;Maks\u0101jums par \u017Eurn\u0101lu\n"},
        {"Polish",
         "Data;Opis\n2024-03-14;P\xB3"
         "atno\x9C\xE6 za pr\xB9"
         "d\n",
         "windows-1250", "Data;Opis\n2024-03-14;P\u0142atno\u015B\u0107 za pr\u0105d\n"},
        {"Czech",
         "Datum;Popis\n2024-03-14;Platba za elekt\xF8inu \xE8\xED"
         "slo\n",
         "windows-1250", "Datum;Popis\n2024-03-14;Platba za elekt\u0159inu \u010D\u00EDslo\n"},
        // Letters every page reads alike: the Western page, whose reading is the same.
        {"Estonian or German",
         "Kuup\xE4"
         "ev;Selgitus\n2024-03-14;K\xF6\xF6k\n",
         "windows-1252", "Kuup\u00E4ev;Selgitus\n2024-03-14;K\u00F6\u00F6k\n"},
    };
    for (const auto& c : cases) {
        const BankFile file = BankFile::fromBytes("statement.csv", c.bytes);
        EXPECT_EQ(file.encoding, c.encoding) << c.language;
        EXPECT_EQ(file.text, c.text) << c.language;
    }
    // Pages of other scripts, and those of Chinese, Japanese and Korean, whose characters ICU's
    // detector tells apart.
    const struct {
        const char* language;
        std::string text;
        const char* encoding;
    } scripts[] = {
        {"Russian", "Дата;Описание;Сумма\n14.03.2024;Оплата в магазине Пятёрочка;-1 250,00\n", "windows-1251"},
        {"Ukrainian", "Дата;Призначення платежу;Сума\n14.03.2024;Оплата їжі в Києві;-250,00\n", "windows-1251"},
        {"Bulgarian, in capitals", "ДАТА;ОПИСАНИЕ;СУМА\n14.03.2024;ПЛАЩАНЕ С КАРТА БИЛЛА;-32,40\n", "windows-1251"},
        {"Greek", "Ημερομηνία;Περιγραφή;Ποσό\n14/03/2024;Αγορά σούπερ μάρκετ;-32,40\n", "windows-1253"},
        {"Turkish", "Tarih;Açıklama;Tutar\n14.03.2024;Migros Şişli ödeme İstanbul;-245,50\n", "windows-1254"},
        {"Japanese",
         "日付,摘要,お支払金額\n2024/03/14,カード　ローソン　新宿店,580\n2024/03/18,電気料金　東京電力,7820\n",
         "Shift_JIS"},
        {"Chinese", "交易日期,交易摘要,支出金额\n2024-03-14,超市购物 华联,128.50\n2024-03-18,电费 国家电网,215.30\n",
         "GB18030"},
        {"Korean", "거래일자,적요,출금액\n2024.03.14,편의점 결제 서울,5800\n2024.03.18,전기요금 한국전력,78200\n",
         "EUC-KR"},
    };
    for (const auto& c : scripts) {
        const BankFile file = BankFile::fromBytes("statement.csv", inCodePage(c.text, c.encoding));
        EXPECT_EQ(file.encoding, c.encoding) << c.language;
        EXPECT_EQ(file.text, c.text) << c.language;
        EXPECT_TRUE(rereadableEncoding(file.encoding)) << c.language;
    }
    // A Western file read as Cyrillic would mix the scripts in its words: it stays Western.
    EXPECT_EQ(BankFile::fromBytes("w.csv", inCodePage("Libellé;Montant\nCafé Müller à Gênes;-4,50\n", "windows-1252"))
                  .encoding,
              "windows-1252");
}

// A file read in one code page reads right once the person names another; the bytes are what the
// first read was.
TEST_F(BankFileTest, AFileReadsAgainInTheCodePageThePersonNames) {
    // Lithuanian in Windows-1257: Š at 0xD0, ž at 0xFE, ė at 0xEB.
    const std::string baltic = "Data;Paskirtis;Suma\n2024-03-14;Kepykla \xD0ilas;-4,20\n2024-03-15;Darbo u\xFEmokestis "
                               "\xEB;1640,00\n";
    const std::string balticText = "Data;Paskirtis;Suma\n2024-03-14;Kepykla \u0160ilas;-4,20\n2024-03-15;Darbo "
                                   "u\u017Emokestis \u0117;1640,00\n";
    const BankFile file = BankFile::fromBytes("israsas.csv", baltic);
    EXPECT_EQ(file.encoding, "windows-1257");
    EXPECT_EQ(file.text, balticText);
    EXPECT_TRUE(rereadableEncoding(file.encoding));
    const auto western = readAgainAs(file.text, file.encoding, "windows-1252");
    ASSERT_TRUE(western);
    EXPECT_EQ(*western, "Data;Paskirtis;Suma\n2024-03-14;Kepykla \u00D0ilas;-4,20\n2024-03-15;Darbo u\u00FEmokestis "
                        "\u00EB;1640,00\n");
    EXPECT_EQ(readAgainAs(*western, "windows-1252", "windows-1257"), balticText);
    EXPECT_EQ(readAgainAs(*readAgainAs(file.text, file.encoding, "ISO-8859-1"), "ISO-8859-1", "windows-1257"),
              file.text);
    // A byte the other code page leaves undefined reads as a mark of its own, not as nothing.
    EXPECT_EQ(readAgainAs("\u00A1", "ISO-8859-1", "windows-1257"), "\uFFFD");
    // Unicode files have no bytes of a code page to read again.
    EXPECT_EQ(BankFile::fromBytes("plain.csv", statementText).encoding, "UTF-8");
    EXPECT_EQ(BankFile::fromBytes("wide.csv", utf16(statementUnits, false)).encoding, "UTF-16");
    EXPECT_FALSE(rereadableEncoding("UTF-8"));
    EXPECT_EQ(readAgainAs(statementText, "UTF-8", "windows-1257"), std::nullopt);
}

TEST_F(BankFileTest, OnlyWellFormedUTF8IsTakenAsItIs) {
    // Each malformed form falls to Windows-1252, byte by byte; the well-formed ones come through whole.
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"a\xF0\x9F\x92\xB6 \xE2\x82\xAC \xC3\xA9 \xEF\xBF\xBF", "a\U0001F4B6 € é \uFFFF"},
        {"\xF4\x8F\xBF\xBF", "\U0010FFFF"},
        {"\xC0\xAF", "\u00C0\u00AF"},                     // overlong slash
        {"\xE0\x80\xAF", "\u00E0\u20AC\u00AF"},           // overlong, three bytes
        {"\xED\xA0\x80", "\u00ED\u00A0\u20AC"},           // a surrogate
        {"\xF4\x9F\x80\x80", "\u00F4\u0178\u20AC\u20AC"}, // past U+10FFFF
        {"12345678\xC3", "12345678\u00C3"},               // cut at the end, after a run of ASCII
        {"\xE2\x82", "\u00E2\u201A"},
        {"\xC3\xA9\xC3(", "\u00C3\u00A9\u00C3("},
        {"\xF8\x88\x80\x80\x80", "\u00F8\u02C6\u20AC\u20AC\u20AC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodedBankText(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(BankFile::read(write("case.csv", c.bytes)).text, c.text) << c.bytes;
    }
}

TEST_F(BankFileTest, AMillionLinesAboveTheOldBoundReadWhole) {
    std::string bytes = "Date,Description,Amount,Memo\n";
    char line[96];
    for (int i = 0; i < 1'000'000; ++i)
        bytes +=
            std::string_view(line, static_cast<std::size_t>(std::snprintf(
                                       line, sizeof line, "2026-%02d-%02d,Café Lumière %06d Paris FR,-%d.%02d,Carte\n",
                                       1 + i % 12, 1 + i % 28, i, i % 500, i % 100)));
    ASSERT_GT(bytes.size(), 32u * 1024 * 1024);
    const auto path = write("million.csv", bytes);
    const BankFile file = BankFile::read(path);
    EXPECT_EQ(file.text.size(), bytes.size());
    EXPECT_TRUE(file.text == bytes);
    EXPECT_EQ(file.sha256, sha256sumOf(path));
}

TEST_F(BankFileTest, EveryReadIsAFileOfItsOwn) {
    const auto path = write("twice.csv", statementText);
    const BankFile first = BankFile::read(path), second = BankFile::read(path);
    EXPECT_EQ(first.text, second.text);
    EXPECT_EQ(first.sha256, second.sha256);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.id.size(), 36u);
}

TEST_F(BankFileTest, FilesAboveTheBoundAndMissingFilesAreRefusedWithAClearMessage) {
    const auto large = folder / "large.csv";
    std::ofstream(large, std::ios::binary).close();
    std::filesystem::resize_file(large, BankFile::sizeLimit + 1);
    EXPECT_EQ(failureText([&] { BankFile::read(large); }),
              "This file is larger than 256 MB, too large for a bank or card export. Choose the CSV file of one "
              "account's statement.");
    EXPECT_THROW(BankFile::fromBytes("x.csv", std::string(BankFile::sizeLimit + 1, 'a')), BankFileTooLarge);
    EXPECT_THROW(BankFile::read(folder / "gone.csv"), std::system_error);
    EXPECT_THROW(BankFile::read(folder), std::system_error);
}

// A chosen name may stand for a named pipe, a socket or a device: refused at once, with no wait for
// a writer.
TEST_F(BankFileTest, APipeASocketOrADeviceIsRefusedAtOnceWithAClearMessage) {
    const auto pipe = folder / "statement.csv";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto socketPath = folder / "account.csv";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.string().size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listening, 1), 0);
    for (const std::filesystem::path& path : {pipe, socketPath, std::filesystem::path("/dev/null")}) {
        SCOPED_TRACE(path.string());
        auto refusal = std::async(std::launch::async, [path] { return failureText([&] { BankFile::read(path); }); });
        if (refusal.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the read still waited after 30 seconds";
            // A writer that writes nothing lets the waiting open go, so that the test ends.
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
        }
        EXPECT_EQ(refusal.get(), "This is a named pipe, a socket or a device, not a file, so it holds no bank or card "
                                 "export. Choose the CSV file of one account's statement.");
    }
    ::close(listening);
}

using FundingAccountNames = BooksTest;

TEST_F(FundingAccountNames, TypedNamesMakeNumberedAccountsInTheirCodeRange) {
    const auto describe = [&](std::int64_t id) {
        const SQLRows rows = store->database().withConnection([&](const SQLConnection& c) {
            return c.query("SELECT a.code, a.name, a.type, f.issuer FROM accounts a\n"
                           "JOIN funding_accounts f ON f.account_id = a.id WHERE a.id = ?1",
                           {id});
        });
        return rows[0][0].textValue().value_or("") + " " + rows[0][1].textValue().value_or("") + " " +
               rows[0][2].textValue().value_or("") + " [" + rows[0][3].textValue().value_or("") + "]";
    };
    EXPECT_EQ(describe(store->chart().addFundingAccount("  Amex ", true)), "2110 Amex Card liability [amex]");
    EXPECT_EQ(describe(store->chart().addFundingAccount("Amex", true)), "2111 Amex Card 2 liability [amex #2]");
    EXPECT_EQ(describe(store->chart().addFundingAccount("   ", false)), "1030 Bank Account asset []");
    EXPECT_EQ(describe(store->chart().addFundingAccount("", false)), "1031 Bank Account 2 asset [ #2]");
}

} // namespace
} // namespace qor::test
