#pragma once

// A collapsible group of rows under a title and a count: the Accounts tab's "Banking", "Credit"
// and so on. It knows nothing of accounts; collapsing lasts as long as the section does.

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace qor {

class CalendarAccountSection : public QWidget {
    Q_OBJECT
public:
    // The content is made in the section.
    CalendarAccountSection(const QString& label, int count, const std::function<QWidget*(QWidget* section)>& content,
                           QWidget* parent);

    bool isCollapsed() const { return collapsed; }
    void setCollapsed(bool on);
    QPushButton* headerButton() const { return header; }
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The chevron is drawn again in the new appearance.
    void changeEvent(QEvent* event) override;

private:
    void showState();

    QString label;
    int count;
    bool collapsed = false;
    QPushButton* header;
    QLabel* chevron;
    QWidget* content_;
};

} // namespace qor
