#pragma once

// Pages as a person sees them, saved as pictures into the folder QOR_SHOTS names; without it the
// test is skipped. Each picture is taken in light, in dark and in a window 760 pixels wide.

#include "appearance/AppStyle.h"
#include "guitesting/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace qor::test {

template <class Base>
class PageScreens : public Base {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QOR_SHOTS")) GTEST_SKIP() << "set QOR_SHOTS to save the screens";
        Base::SetUp();
        AppAppearances::apply(AppAppearance::light);
    }
    void TearDown() override {
        AppAppearances::apply(AppAppearance::light);
        if (!qEnvironmentVariableIsEmpty("QOR_SHOTS")) Base::TearDown();
    }
    static void shoot(QWidget* widget, const QString& name) {
        // A window not in use takes a switch of appearance in turns of its own, unpainted until it
        // has: a picture taken before shows parts of it in the appearance before.
        EXPECT_TRUE(waitFor([widget] { return widget->window()->updatesEnabled(); }, 60000))
            << name.toStdString() << ": the window never took the switch";
        // Layouts, restyles and widgets deleted later settle before the picture is taken.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        widget->grab().save(QDir(qEnvironmentVariable("QOR_SHOTS")).filePath(name + QStringLiteral(".png")));
    }
    static void shootThree(QWidget* widget, const QString& name) {
        shoot(widget, name + QStringLiteral("-light"));
        AppAppearances::apply(AppAppearance::dark);
        shoot(widget, name + QStringLiteral("-dark"));
        AppAppearances::apply(AppAppearance::light);
        const QSize size = widget->size();
        widget->resize(760, size.height());
        shoot(widget, name + QStringLiteral("-narrow"));
        widget->resize(size);
    }
};

} // namespace qor::test
