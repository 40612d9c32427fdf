#pragma once

// The blocks every settings pane is laid out from: a titled section of rows between hairlines with
// an optional footer, a row with a label, an optional detail and a control at its trailing edge,
// and a row whose control is an on/off switch.

#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;

namespace qor {
class ToneLabel;
}
class QVBoxLayout;

namespace qor {

class SettingsSection : public QWidget {
    Q_OBJECT
public:
    SettingsSection(const QString& title, const std::optional<QString>& footer, QWidget* parent = nullptr);
    // Rows are separated by rules of the border colour; a hidden row counts as none.
    void addRow(QWidget* row);
    void setFooter(const QString& text);
    ToneLabel* footerLabel() const { return footerText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* rowsBlock;
    QVBoxLayout* rows;
    ToneLabel* footerText;
};

class SettingRow : public QWidget {
    Q_OBJECT
public:
    // With toggle, a click on the label block flips the value through it.
    SettingRow(const QString& label, const std::optional<QString>& detail, QWidget* control,
               std::function<void()> toggle = {}, QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> flip;
    QWidget* labelBlock;
    bool hovering = false;
};

// A row with a switch bound through read and write: the switch shows read() and a change writes.
class SettingToggleRow : public SettingRow {
    Q_OBJECT
public:
    SettingToggleRow(const QString& label, std::function<bool()> read, std::function<void(bool)> write,
                     const std::optional<QString>& detail = std::nullopt, QWidget* parent = nullptr);
    QCheckBox* toggle() const { return box; }
    // Shows the stored value again after a change made elsewhere.
    void reload();

private:
    QCheckBox* box;
    std::function<bool()> value;
};

} // namespace qor
