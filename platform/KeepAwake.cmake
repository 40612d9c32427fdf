# The keep-awake inhibitor in a library of its own, so that the inference service takes it without
# the rest of the platform layer.
pkg_check_modules(QOR_KEEP_AWAKE_SYSTEMD REQUIRED IMPORTED_TARGET GLOBAL libsystemd)

qor_add_library(QorKeepAwake
  SOURCES KeepAwake.cpp
  PRIVATE_DEPS PkgConfig::QOR_KEEP_AWAKE_SYSTEMD)

# Against a fake logind on a private bus that each test starts with its own dbus-daemon.
qor_add_gtest(QorKeepAwakeTests LABELS platform
  SOURCES tests/KeepAwakeTests.cpp
  DEPS QorKeepAwake qor_test_support PkgConfig::QOR_KEEP_AWAKE_SYSTEMD)
