#pragma once

// The pieces the home page is built from: a titled section with an optional link on its title
// line, a list ruled by hairlines, the clickable row drawn highlighted under the pointer or while
// pressed, the one-line failure row with "Try Again", and the loading placeholder.

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace qor {

class HomeSection : public QWidget {
    Q_OBJECT
public:
    // The link shows only with both a label and a follow action.
    explicit HomeSection(const QString& title, QWidget* parent, const QString& link = {},
                         std::function<void()> follow = {});
    // Below the title line; made in the section.
    void setContent(QWidget* content);
    QPushButton* linkButton() const { return link; }

private:
    QVBoxLayout* column;
    QPushButton* link = nullptr;
};

// Rows stacked without spacing, a hairline above the first and below each one.
class RuledList : public QWidget {
    Q_OBJECT
public:
    explicit RuledList(QWidget* parent = nullptr);
    // Replaces the rows with these, made in the list.
    void setRows(const std::vector<QWidget*>& rows);
    int rowCount() const { return count; }

private:
    QVBoxLayout* column;
    int count = 0;
};

// A row button at least 44 high, inset 4 at the sides, its parts 12 apart, with the muted fill at
// 0.6 while hovered or pressed.
class HomeRow : public QPushButton {
    Q_OBJECT
public:
    explicit HomeRow(QWidget* parent = nullptr);
    QHBoxLayout* parts() const { return row; }
    bool highlighted() const;
    // As tall as its parts need, and never below 44.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* row;
};

class AuditHomeErrorRow : public QWidget {
    Q_OBJECT
public:
    AuditHomeErrorRow(const QString& label, std::function<void()> retry, QWidget* parent = nullptr);
    QPushButton* retryButton() const { return retry; }

private:
    QPushButton* retry;
};

// Blocks of a height, 8 apart, read out as one "Loading" element.
QWidget* makeHomeLoading(int blocks, int height, QWidget* parent);
// A widget with a hairline along its top and its bottom, around the content made in it.
QWidget* ruledAbove(QWidget* parent, const std::function<QWidget*(QWidget* box)>& content);

} // namespace qor
