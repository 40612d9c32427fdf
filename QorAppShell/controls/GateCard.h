#pragma once

#include <QWidget>

class QVBoxLayout;

namespace qor {

// The fixed-width card on a muted backdrop that holds the screens before the library.
class GateCard : public QWidget {
    Q_OBJECT
public:
    GateCard(int width, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return body; }

private:
    QVBoxLayout* body;
};

} // namespace qor
