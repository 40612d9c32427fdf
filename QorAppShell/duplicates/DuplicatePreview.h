#pragma once

// A document's first page cut down to its content, loaded and rendered off the GUI thread, with
// its differing lines outlined exactly over the crop. A row of another file loads anew and keeps
// the previous picture until then; the newest load wins.

#include "duplicates/PageCrop.h"

#include <store/documents/LibraryRow.h>

#include <QWidget>
#include <memory>
#include <optional>

namespace qor {

class DuplicateHighlights;
class ImportStore;

class DuplicatePreview : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, loaded, failed };
    static inline const QString failedText = QStringLiteral("This document can't be shown. Open it to try again.");

    DuplicatePreview(std::shared_ptr<ImportStore> store, QWidget* parent = nullptr);
    void setRow(const LibraryRow& row, const QString& label);
    void setLines(std::vector<PageElement> lines);

    State state() const { return state_; }
    const std::optional<CroppedPage>& page() const { return page_; }
    DuplicateHighlights* highlights() const { return highlights_; }
    // Where the picture is drawn.
    QRectF imageRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void loaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeHighlights();

    std::shared_ptr<ImportStore> store;
    std::optional<LibraryRow> row;
    QObject* renders;
    State state_ = State::loading;
    std::optional<CroppedPage> page_;
    DuplicateHighlights* highlights_;
    std::vector<PageElement> lines;
};

} // namespace qor
