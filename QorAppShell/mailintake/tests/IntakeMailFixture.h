#pragma once

// The drop page over a real library: the intake log with a printer that writes a real PDF per
// e-mail, an import that seals staged files into the library and removes them as the app's does,
// and e-mails written as mail programs save them.

#include "appcore/AppTasks.h"
#include "guitesting/TestSupport.h"

#include <intake/ImportIntake.h>
#include <mail/IntakeLog.h>
#include <mail/StagingFolders.h>
#include <store/ImportStore.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <memory>

namespace qor::test {

// How long a test waits for the library, the task layer or the browser on a loaded machine.
inline constexpr int patience = 30000;
// How long a batch waits for its e-mails to be printed by the browser on a loaded machine.
inline constexpr int printPatience = 120000;

// A one-page PDF showing the text.
inline std::string pdfSaying(const QString& text) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(QPointF(200, 400), text);
    }
    return bytes.toStdString();
}

inline std::string base64Lines(const std::string& bytes) {
    const QByteArray encoded = QByteArray::fromStdString(bytes).toBase64();
    std::string lines;
    for (qsizetype at = 0; at < encoded.size(); at += 76) lines += encoded.mid(at, 76).toStdString() + "\r\n";
    return lines;
}

inline std::string emailWithPDF(const std::string& headers, const std::string& name, const std::string& pdf) {
    return headers +
           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n--b0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nYour invoice is attached.\r\n--b0\r\n"
           "Content-Type: application/pdf; name=\"" +
           name + "\"\r\nContent-Disposition: attachment; filename=\"" + name +
           "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64Lines(pdf) + "--b0--\r\n";
}

inline std::string plainEmail(const std::string& headers, const std::string& body) {
    return headers + "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
}

inline std::string htmlEmail(const std::string& headers, const std::string& html) {
    return headers + "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html + "\r\n";
}

class IntakeMailFixture : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        resetShellState();
        store = makeLibraryStore();
        AppTasks::shared().openLibrary(store);
        IntakeLog::Providers providers;
        providers.library = [this]() -> std::optional<LanedStore> { return LanedStore(*store); };
        providers.keepsAll = [] { return false; };
        providers.custodyKey = [] { return std::shared_ptr<const SymmetricKey>(); };
        providers.printPDF = [this](const std::string& html) {
            if (duringPrint) duringPrint();
            return pdfSaying(QStringLiteral("printed %1").arg(++prints) + QString::number(html.size()));
        };
        providers.libraryFolder = libraryFolder();
        log = std::make_unique<IntakeLog>(std::move(providers));
    }
    void TearDown() override {
        released = true;
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        ASSERT_TRUE(closed.wait(patience));
    }

    // The import of the app: the intake seals the files into the library, then they go.
    IntakeLog::Send importer() {
        return [this](const IntakeLog::Files& files) {
            ImportIntake::intake(files, *store, "drop");
            discardStagedFiles(files, libraryFolder());
            ++imports;
        };
    }

    // In the test's own folder, which also takes the staging folders the intake keeps beside it.
    std::filesystem::path libraryFolder() const {
        return std::filesystem::path(folder.path().toStdString()) / "Library";
    }

    std::filesystem::path writeEmail(const QString& name, const std::string& bytes) {
        const std::filesystem::path file = mails.filePath(name).toStdString();
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    std::int64_t documents() {
        return store->database().withConnection([](const SQLConnection& c) {
            return c.query("SELECT count(*) FROM documents")[0][0].intValue().value_or(-1);
        });
    }

    QTemporaryDir folder;
    QTemporaryDir mails;
    std::shared_ptr<ImportStore> store;
    std::unique_ptr<IntakeLog> log;
    std::function<void()> duringPrint;

    // Holds the next printing until released, at most two minutes, so that a batch is seen running.
    void holdPrinting() {
        reached = false;
        released = false;
        duringPrint = [this] {
            reached = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (!released && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
    }
    bool printingHeld() {
        return waitFor([this] { return reached.load(); }, patience);
    }
    void releasePrinting() { released = true; }
    std::atomic<bool> reached{false};
    std::atomic<bool> released{false};
    std::atomic<int> prints{0};
    std::atomic<int> imports{0};
};

const std::string invoiceHeaders = "From: \xC3\x86rlig Str\xC3\xB8m <Billing@Example.COM>\r\n"
                                   "To: me@home.test\r\n"
                                   "Subject: =?utf-8?q?Faktura_f=C3=B8r_december?=\r\n"
                                   "Date: Tue, 15 Dec 2026 09:30:00 +0100\r\n"
                                   "Message-ID: <inv-42@example.com>\r\n";
const std::string newsHeaders = "From: Butikk <news@shop.example>\r\n"
                                "Subject: =?utf-8?b?Tnkga29sbGVrc2pvbiDigJMgNTAgJQ==?=\r\n"
                                "Date: Wed, 16 Dec 2026 10:00:00 +0100\r\n"
                                "List-Id: Butikk nyheter <news.shop.example>\r\n"
                                "Message-ID: <news-1@shop.example>\r\n";
const std::string helloHeaders = "From: Kari <kari@home.test>\r\n"
                                 "Subject: =?utf-8?q?Hils=C3=A6n?=\r\n"
                                 "Date: Thu, 17 Dec 2026 08:00:00 +0100\r\n"
                                 "Message-ID: <hello-1@home.test>\r\n";
const std::string billLinkHeaders = "From: Power Co <billing@power.example>\r\n"
                                    "Subject: Your December bill is ready\r\n"
                                    "Date: Fri, 18 Dec 2026 07:00:00 +0100\r\n"
                                    "Message-ID: <bill-7@power.example>\r\n";

} // namespace qor::test
