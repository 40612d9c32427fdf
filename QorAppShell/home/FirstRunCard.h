#pragma once

// The home page's card while the library holds no document: what the application does in three
// steps, and two ways in, choosing files to import and adding the made-up sample documents.

#include <QWidget>
#include <functional>

class QPushButton;

namespace qor {

class FirstRunCard : public QWidget {
    Q_OBJECT
public:
    FirstRunCard(std::function<void()> upload, std::function<void()> samples, QWidget* parent = nullptr);
    QPushButton* samplesButton() const { return samples; }

private:
    QPushButton* samples;
};

} // namespace qor
