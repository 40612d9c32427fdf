#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <utility>
#include <variant>

class QTextDocument;
class QTextCursor;

namespace qor {

// Markdown as the models and the library write it: headings, bullets, pipe tables
// and paragraphs, each paragraph with its inline formatting.
namespace MarkdownText {

struct Heading {
    int level;
    QString text;
};
struct Bullet {
    QString text;
};
struct Table {
    QList<QStringList> rows;
};
struct Paragraph {
    QString text;
};
using Block = std::variant<Heading, Bullet, Table, Paragraph>;

QList<Block> blocks(const QString& text);

// The inline formatting of one line or cell; only web links stay links.
void insertInline(QTextCursor& cursor, const QString& line);
QString inlinePlainText(const QString& line);
QStringList inlineLinks(const QString& line);

bool isNumericColumn(const QList<QStringList>& rows, int column);
bool isTotalRow(const QStringList& row);
// The table as assistive technology reads it: one text per data row.
QStringList spokenRows(const QList<QStringList>& rows);

// Fills a document with the blocks of the text.
void render(QTextDocument* document, const QString& markdown);

} // namespace MarkdownText

// A read-only, selectable view of Markdown text whose web links open in the browser. It never
// scrolls itself: it is as tall as its text at the width it is given, and the page around it
// scrolls.
class MarkdownView : public QTextBrowser {
    Q_OBJECT
public:
    explicit MarkdownView(const QString& markdown = QString(), QWidget* parent = nullptr);
    void setMarkdownText(const QString& markdown);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    mutable std::pair<int, int> measured{-1, 0}; // width, height
};

} // namespace qor
