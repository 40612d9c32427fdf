#pragma once

// The card shown instead of the whole application on a computer without the memory the local
// models need: why, how much memory it has, help and quitting.

#include <QWidget>
#include <cstdint>

namespace qor {

class TooLittleMemoryView : public QWidget {
    Q_OBJECT
public:
    // In the settings window the Quit button doesn't answer Return.
    explicit TooLittleMemoryView(bool inSettings, QWidget* parent = nullptr);
    static QString explanation(std::uint64_t physicalBytes);
};

} // namespace qor
