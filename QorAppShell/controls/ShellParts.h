#pragma once

#include <QLabel>
#include <QWidget>

namespace qor {

// The app's logo mark at any size, drawn for the current light or dark appearance.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(int size, QWidget* parent = nullptr);
    // The two gradient colours for an appearance, top first.
    static std::pair<QColor, QColor> brandGradient(bool dark);
    static double cornerRadius(double size) { return size * 185.0 / 824.0; }
    static double pictureSide(double size) { return size * 1024.0 / 824.0; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A key-cap chip showing a shortcut such as "Ctrl K".
class Kbd : public QLabel {
    Q_OBJECT
public:
    explicit Kbd(const QString& text, QWidget* parent = nullptr);
};

// A centred spinner with a title for work in progress; announced each time it appears.
class BusyView : public QWidget {
    Q_OBJECT
public:
    explicit BusyView(const QString& title, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString title;
};

} // namespace qor
