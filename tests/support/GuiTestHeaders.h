// What nearly every GUI test program includes, compiled once as its precompiled headers.
#pragma once

#include "tests/support/TestHeaders.h"

#include "cmake/headers/AppShellHeaders.h"

// QtTest's headers stay out: they test the folder of the test program that takes them.

#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
