#pragma once

// A small capsule toggle of the documents filter bar: an icon, its words and, while on, a cross.
// Off it offers a filter (dashed, muted); on it shows one in force (solid amber, tinted).

#include <QAbstractButton>
#include <functional>

namespace qor {

class FilterChip : public QAbstractButton {
    Q_OBJECT
public:
    FilterChip(const QString& icon, std::function<void()> action, QWidget* parent = nullptr);
    // The words are shown as given.
    void set(const QString& text, bool on, const QString& help);
    bool isOn() const { return on; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    QString icon;
    bool on = false;
};

} // namespace qor
