#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>

namespace qor {

// What the books own, split in one bar into what is owed and what is the owner's, with a legend.
// Shown only when the figures agree (something owned, no negative part, the parts adding up to
// it); otherwise it draws nothing and takes no space.
class LedgerOwnOweStrip : public QWidget {
    Q_OBJECT
public:
    LedgerOwnOweStrip(std::int64_t owned, std::int64_t owed, std::int64_t yours, QWidget* parent = nullptr);
    static bool agrees(std::int64_t owned, std::int64_t owed, std::int64_t yours);
    bool shows() const { return showing; }
    QString spokenText() const;

private:
    std::int64_t owned;
    std::int64_t owed;
    std::int64_t yours;
    bool showing;
};

// The stacked bar of the strip: what you owe in the warning colour, then what's yours in the accent.
class LedgerOwnOweBar : public QWidget {
    Q_OBJECT
public:
    LedgerOwnOweBar(std::int64_t owed, std::int64_t yours, QWidget* parent = nullptr);
    // Where the owed part ends across a bar of the given width.
    int owedWidth(int width) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t owed;
    std::int64_t yours;
};

} // namespace qor
