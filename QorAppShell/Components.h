#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QStackedWidget>
#include <QScrollArea>
#include <functional>
#include <optional>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QHBoxLayout;
class QVBoxLayout;
class QTimer;

namespace qor {

enum class ButtonVariant { primary, outline, ghost, destructive };
// The one button look: variant fills, 36/40-pixel heights, half opacity when disabled.
void styleButton(QAbstractButton* button, ButtonVariant variant, bool compact, bool iconOnly = false);
QPushButton* makeButton(const QString& title, ButtonVariant variant, bool compact, QWidget* parent = nullptr);

// A padded, bordered card.
class QorCard : public QFrame {
    Q_OBJECT
public:
    explicit QorCard(int padding, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return body; }

private:
    QVBoxLayout* body;
};

enum class PillStyle { outline, secondary, warning, destructive, success };
QLabel* makePill(const QString& text, PillStyle style, QWidget* parent = nullptr);

// A 1-pixel separator line in the theme's border colour.
QFrame* makeHairline(QWidget* parent = nullptr);
QLabel* makeSymbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent = nullptr);
// A symbol whose colour is read from the theme again whenever the appearance changes.
QLabel* makeSymbolLabel(const QString& symbol, std::function<QColor()> color, int size, QWidget* parent = nullptr);

// A tinted notice with an icon, a title, an optional detail and trailing actions;
// warnings and failures are spoken when they appear and when their text changes.
class Banner : public QFrame {
    Q_OBJECT
public:
    enum class Style { warning, destructive, info };
    Banner(Style style, const QString& icon, const QString& title, const std::optional<QString>& detail,
           const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);
    void setText(const QString& title, const std::optional<QString>& detail);
    QString spokenText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint() const;
    Style style;
    QLabel* titleLabel;
    QLabel* detailLabel;
    bool hasDetail = false;
};

// A full-width tinted strip with one line of status content.
class StatusStrip : public QFrame {
    Q_OBJECT
public:
    StatusStrip(std::function<QColor()> tint, std::function<QColor()> ink = {}, QWidget* parent = nullptr);
    QHBoxLayout* row() const { return layoutRow; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void restyle();
    std::function<QColor()> tintColor;
    std::function<QColor()> inkColor;
    QHBoxLayout* layoutRow;
};

// Where a list or pane has nothing to show.
class Empty : public QWidget {
    Q_OBJECT
public:
    Empty(const QString& icon, const QString& title, const std::optional<QString>& detail,
          std::function<QColor()> tint = {}, QWidget* parent = nullptr);
};

// A page's centred empty view, with an optional action button.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    struct Action { QString label; std::function<void()> run; };
    EmptyState(const QString& icon, const QString& title, const QString& detail,
               std::optional<Action> action = std::nullopt, QWidget* parent = nullptr);
};

// The failure panel with Try Again; a press shows the busy look for at least 0.6 s.
class QueryError : public QWidget {
    Q_OBJECT
public:
    QueryError(std::optional<QString> message, const QString& title, std::function<void()> retry,
               QWidget* parent = nullptr);
    void setBusy(bool busy);
    void setText(const QString& title, std::optional<QString> message);
    QString spokenText() const;
    QPushButton* retryButton() const { return button; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    std::function<void()> retryAction;
    QLabel* titleLabel;
    QLabel* messageLabel;
    QPushButton* button;
    QWidget* spinner;
    bool busy = false;
    bool tapped = false;
};

// A grey placeholder block that pulses while data loads.
class SkeletonBlock : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonBlock(int height, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* pulse;
    double phase = 0;
};

class SkeletonRows : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonRows(int count, QWidget* parent = nullptr);
};

// Shows placeholders while loading, the failure panel on failure, the content once loaded.
class LoadedView : public QStackedWidget {
    Q_OBJECT
public:
    LoadedView(QString failureTitle, int rows, std::function<void()> retry, std::optional<int> skeletonHeight = {},
               QWidget* parent = nullptr);
    void setLoading();
    void setFailed(const QString& message);
    void setContent(QWidget* content);
    QWidget* current() const { return currentWidget(); }

private:
    QString failureTitle;
    std::function<void()> retry;
    QWidget* placeholder;
    QueryError* failure = nullptr;
    QWidget* content = nullptr;
};

// A page's title with its detail line and the page's actions at the right.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    PageHeader(const QString& title, const std::optional<QString>& detail = {}, QWidget* parent = nullptr);
    QHBoxLayout* actions() const { return actionRow; }

private:
    QHBoxLayout* actionRow;
};

// The page's column: at most maxWidth wide, centred, 24-pixel margins, usually scrolling.
class PageBody : public QWidget {
    Q_OBJECT
public:
    PageBody(int maxWidth, int spacing, bool scrolls, QWidget* parent = nullptr);
    void addSection(QWidget* section, int stretch = 0);
    QVBoxLayout* column() const { return columnLayout; }
    // Brings a scrolling body back to its top; does nothing otherwise.
    void scrollPageToTop();
    static void scrollPageToTop(QWidget* inside);

private:
    QScrollArea* scroll = nullptr;
    QVBoxLayout* columnLayout;
};

// A compact segmented switch.
class SectionPicker : public QWidget {
    Q_OBJECT
public:
    SectionPicker(const QString& label, const QStringList& items, int selected = 0, QWidget* parent = nullptr);
    int selected() const;
    void setSelected(int index);

signals:
    void selectionChanged(int index);

private:
    QButtonGroup* group;
};

class TabStrip : public QWidget {
    Q_OBJECT
public:
    TabStrip(const QString& label, const QStringList& tabs, int selected = 0, QWidget* parent = nullptr);
    SectionPicker* picker() const { return sectionPicker; }

private:
    SectionPicker* sectionPicker;
};

class StatCard : public QorCard {
    Q_OBJECT
public:
    StatCard(const QString& label, const QString& value, const std::optional<QString>& caption = {},
             const std::optional<QString>& icon = {}, QWidget* parent = nullptr);
};

// The fixed-width card on a muted backdrop that holds the screens before the library.
class GateCard : public QWidget {
    Q_OBJECT
public:
    GateCard(int width, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return body; }

private:
    QVBoxLayout* body;
};

// A spinner drawn in the accent colour.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 16, QWidget* parent = nullptr);
    void setColor(std::function<QColor()> color) { tint = std::move(color); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer;
    int angle = 0;
    std::function<QColor()> tint;
};

} // namespace qor
