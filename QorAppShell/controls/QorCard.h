#pragma once

#include <QFrame>

class QVBoxLayout;

namespace qor {

// A padded, bordered card.
class QorCard : public QFrame {
    Q_OBJECT
public:
    explicit QorCard(int padding, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return body; }

private:
    QVBoxLayout* body;
};

} // namespace qor
