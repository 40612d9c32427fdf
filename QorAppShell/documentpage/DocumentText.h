#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

namespace qor {

// A document's text summary as a small article: the heading's kind as the title, its issuer and
// date under it, a long bold opening paragraph as the lead, then the rest as Markdown.
class DocumentText : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        std::optional<QString> title;
        std::optional<QString> subtitle;
        std::optional<QString> lead;
        QString rest;
        friend bool operator==(const Parts&, const Parts&) = default;

        // Never fails: a summary without heading or lead is all rest.
        static Parts parse(const QString& summary);
        // "Acme Bank — Statement, 2024-03-31" gives "Statement" and "Acme Bank · March 31, 2024".
        static std::pair<QString, std::optional<QString>> splitTitle(const QString& heading);
    };

    explicit DocumentText(const Parts& parts, QWidget* parent = nullptr);
};

} // namespace qor
