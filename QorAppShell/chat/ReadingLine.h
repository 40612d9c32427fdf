#pragma once

// The line under an answer that says how much of its sources the model read ("Read about 42% of
// your sources"); when some source was read only in part it is a button that lists each source
// with its share. Nothing shows when no source has a size.

#include <records/ReadingReceipt.h>

#include <QWidget>

#include <vector>

class QFrame;
class QToolButton;

namespace qor {

class ReadingLine : public QWidget {
    Q_OBJECT
public:
    explicit ReadingLine(std::vector<SourceRead> sources, QWidget* parent = nullptr);

    bool interactive() const { return button != nullptr; }
    bool showing() const;
    void toggleDetails();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<SourceRead> sources;
    QString wholeText; // the button's title before it is shortened
    QToolButton* button = nullptr;
    QFrame* details = nullptr;
};

} // namespace qor
