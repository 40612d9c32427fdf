/*
 * A column of placeholder blocks for rows that are still loading.
 */
#pragma once

#include <QWidget>

namespace qor {

class SkeletonRows : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonRows(int count, QWidget* parent = nullptr);
};

} // namespace qor
